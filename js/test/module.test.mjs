// The JavaScript module against the native tool: the same SVG, byte for
// byte, on corpus files, and the same info and call streams, options and
// errors. Run with node --test; environment:
//   WMFSLICE_PACKAGE  the built package (default build-wasm/js/package)
//   WMFSLICE_NATIVE   the native tool (default build/wmfslice)
//   WMFSLICE_CORPUS   the corpus folder (default ../shared/corpus beside the
//                     checkout, else /work/shared/corpus); absent: skipped
//   WMFSLICE_FULL_CORPUS=1  every corpus file, not one of each source
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {existsSync, readFileSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const packageDir =
    resolve(process.env.WMFSLICE_PACKAGE || join(root, 'build-wasm', 'js', 'package'));
const native = resolve(process.env.WMFSLICE_NATIVE || join(root, 'build', 'wmfslice'));
const corpus = [
    process.env.WMFSLICE_CORPUS, join(root, '..', 'shared', 'corpus'), '/work/shared/corpus'
].filter(Boolean).find((dir) => existsSync(join(dir, 'MANIFEST.tsv')));
const full = process.env.WMFSLICE_FULL_CORPUS === '1';

const wmfslice = await import(join(packageDir, 'wmfslice.mjs'));
const {convert, info, trace, version, WmfsliceError} = wmfslice;

function runNative(args) {
    const run = spawnSync(native, ['-q', ...args], {maxBuffer: 1 << 30});
    if (run.error)
        throw new Error(`${native}: ${run.error.message} (build the native tool first)`);
    return run;
}

// One file of each source in the manifest (the part of its name before
// "__"), in the manifest's order; or all of them.
function corpusFiles() {
    const rows = readFileSync(join(corpus, 'MANIFEST.tsv'), 'utf8').trim().split('\n').slice(1);
    const names = rows.map((row) => row.split('\t')[0]);
    if (full)
        return names;
    const seen = new Set();
    return names.filter((name) => {
        const source = name.split('__')[0];
        if (seen.has(source))
            return false;
        seen.add(source);
        return true;
    });
}

const skipCorpus = corpus ? false : 'no corpus folder (set WMFSLICE_CORPUS)';

test('SVGs equal the native tool\'s, byte for byte', {skip: skipCorpus}, async (t) => {
    const files = corpusFiles();
    let same = 0;
    for (const name of files) {
        await t.test(name, async () => {
            const path = join(corpus, name);
            const expected = runNative(['svg', path]);
            const bytes = readFileSync(path);
            if (expected.status !== 0) {
                await assert.rejects(convert(bytes), WmfsliceError);
                same++;
                return;
            }
            const {svg} = await convert(bytes, {output: 'bytes'});
            assert.ok(Buffer.from(svg).equals(expected.stdout),
                      `${name}: ${svg.length} bytes from the module, ${
                          expected.stdout.length} from the tool`);
            same++;
        });
    }
    t.diagnostic(`${same} of ${files.length} corpus files the same as the native tool's`);
});

test('the SVG as a string is the bytes decoded', {skip: skipCorpus}, async () => {
    const bytes = readFileSync(join(corpus, corpusFiles()[0]));
    const [text, raw] = await Promise.all([
        convert(bytes),
        convert(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length),
                {output: 'bytes'})
    ]);
    assert.equal(typeof text.svg, 'string');
    assert.ok(Buffer.from(text.svg, 'utf8').equals(Buffer.from(raw.svg)));
});

// The options against the tool's flags, and the call streams against its
// trace and json, on a few files with text, bitmaps and clipping.
const optionCases = [
    {label: 'extended: false is --plain', options: {extended: false}, args: ['svg', '--plain']},
    {
        label: 'fileType 1508 is --type 1508',
        options: {fileType: 1508},
        args: ['svg', '--type', '1508']
    },
    {
        label: 'a budget of SVG bytes',
        options: {maxSvgBytes: 2048},
        args: ['svg', '--max-svg-bytes', '2048']
    },
    {label: 'trace', call: 'trace', options: {}, args: ['trace']},
    {
        label: 'trace, whole picture, extended',
        call: 'trace',
        options: {breakPolicy: 'end-only', extended: true},
        args: ['trace', '--break-at-end-only', '--extended']
    },
    {label: 'json', call: 'trace', options: {format: 'json'}, args: ['json']},
];

test('options and call streams match the tool', {skip: skipCorpus}, async (t) => {
    const files = corpusFiles().slice(0, 6);
    for (const c of optionCases) {
        await t.test(c.label, async () => {
            for (const name of files) {
                const path = join(corpus, name);
                const expected = runNative([...c.args, path]);
                const bytes = readFileSync(path);
                let got;
                if (c.call === 'trace') {
                    got = Buffer.from(await trace(bytes, c.options), 'utf8');
                } else {
                    try {
                        got = Buffer.from(
                            (await convert(bytes, {...c.options, output: 'bytes'})).svg);
                    } catch (error) {
                        if (!(error instanceof WmfsliceError))
                            throw error;
                        assert.notEqual(
                            expected.status, 0,
                            `${name}: the module failed (${error.message}), the tool did not`);
                        // A picture cut short is written closed where it was cut, by both.
                        got = error.partial ? Buffer.from(error.partial) : Buffer.alloc(0);
                    }
                }
                assert.ok(got.equals(expected.stdout),
                          `${name}: ${c.label} differs from wmfslice ${c.args.join(' ')}`);
            }
        });
    }
});

test('a budget passed throws "cut" with the picture so far', {skip: skipCorpus}, async () => {
    const bytes = readFileSync(join(corpus, corpusFiles()[0]));
    const error = await convert(bytes, {maxSvgBytes: 600}).then(() => null, (e) => e);
    assert.ok(error instanceof WmfsliceError);
    assert.equal(error.status, 'cut');
    assert.match(error.message, /\S/);
    assert.ok(error.partial instanceof Uint8Array && error.partial.length > 0);
});

// The tool prints info as text; the object has the same facts.
function parseInfoText(text) {
    const variant = /^variant: (.*)$/m.exec(text);
    const records = /^records: (\d+) \((\d+) passed over/m.exec(text);
    const byFunction = {};
    for (const [, name, count, passedOver] of text.matchAll(
             /^  (META_\w+|0x[0-9A-F]{4})\s+(\d+)(  passed over)?$/gm))
        byFunction[name] = {count: Number(count), interpreted: !passedOver};
    return {
        variant: variant && variant[1],
        count: records && Number(records[1]),
        passedOver: records && Number(records[2]),
        byFunction,
    };
}

test('info has the facts of the tool\'s info', {skip: skipCorpus}, async () => {
    for (const name of corpusFiles()) {
        const path = join(corpus, name);
        const expected = parseInfoText(runNative(['info', path]).stdout.toString());
        const got = await info(readFileSync(path));
        const byFunction = {};
        for (const entry of got.records.byFunction)
            byFunction[entry.name] = {count: entry.count, interpreted: entry.interpreted};
        const facts = {
            variant: got.variant,
            count: got.records.count,
            passedOver: got.records.passedOver,
            byFunction,
        };
        assert.deepEqual(facts, expected, name);
    }
});

test('progress rises to 1', {skip: skipCorpus}, async () => {
    const name = corpusFiles().reduce(
        (a, b) =>
            readFileSync(join(corpus, a)).length >= readFileSync(join(corpus, b)).length ? a : b);
    const fractions = [];
    await convert(readFileSync(join(corpus, name)), {onProgress: (f) => fractions.push(f)});
    assert.ok(fractions.length >= 2, `${fractions.length} progress calls`);
    assert.deepEqual([...fractions].sort((a, b) => a - b), fractions);
    assert.equal(fractions.at(-1), 1);
    assert.ok(fractions.every((f) => f >= 0 && f <= 1));
});

test('what is not a metafile is refused with the library\'s status and message', async (t) => {
    const cases = [
        {
            label: 'text',
            bytes: new TextEncoder().encode('not a metafile, just some text that is long enough\n')
        },
        {label: 'empty', bytes: new Uint8Array(0)},
        {
            label: 'a PNG signature',
            bytes: Uint8Array.from(
                [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...new Uint8Array(40)])
        },
    ];
    for (const c of cases) {
        await t.test(c.label, async () => {
            const error = await convert(c.bytes).then(() => null, (e) => e);
            assert.ok(error instanceof WmfsliceError, `${c.label}: ${error}`);
            assert.ok(error instanceof Error);
            assert.notEqual(error.status, 'ok');
            assert.ok(['input', 'refused', 'incomplete'].includes(error.status), error.status);
            assert.match(error.message, /\S/);
            await assert.rejects(info(c.bytes), WmfsliceError);
        });
    }
});

test('bad arguments are refused before the library is called', async () => {
    await assert.rejects(convert('picture.wmf'), TypeError);
    await assert.rejects(convert(new Uint8Array(4), {fileType: 70000}), RangeError);
    await assert.rejects(convert(new Uint8Array(4), {maxSvgBytes: -1}), RangeError);
    await assert.rejects(convert(new Uint8Array(4), {devicePixels: 1.5}), RangeError);
});

test('an error thrown by onProgress comes out of convert', {skip: skipCorpus}, async () => {
    const bytes = readFileSync(join(corpus, corpusFiles()[0]));
    const oops = new Error('stop');
    await assert.rejects(convert(bytes, {onProgress: () => { throw oops; }}), (e) => e === oops);
    // The instance is still whole after it.
    assert.equal(typeof (await convert(bytes)).svg, 'string');
});

test('the version is the package\'s', async () => {
    const manifest = JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8'));
    assert.equal(await version(), manifest.version);
});
