// The module's conversion time in node against the native tool's, on the
// large files of each mix (builder/make_large.cpp); prints a Markdown table.
//   node js/bench.mjs [--package DIR] [--native TOOL] [--make-large TOOL]
//                     [--bytes N] [--runs N]
// The native time is of the whole process (wmfslice svg FILE -o /dev/null);
// the module's is of convert() alone, after the module was loaded once.
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, statSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {parseArgs} from 'node:util';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const {values} = parseArgs({
    options: {
        package: {type: 'string', default: join(root, 'build-wasm', 'js', 'package')},
        native: {type: 'string', default: join(root, 'build-bench', 'wmfslice')},
        'make-large': {type: 'string', default: join(root, 'build-bench', 'wmfslice-make-large')},
        bytes: {type: 'string', default: '10000000'},
        runs: {type: 'string', default: '3'},
    },
});
const runs = Number(values.runs);
const {convert} = await import(resolve(values.package, 'wmfslice.mjs'));

function median(list) {
    const sorted = [...list].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

function check(run, what) {
    if (run.error || run.status !== 0)
        throw new Error(`${what}: ${run.error ? run.error.message : run.stderr.toString()}`);
}

const work = mkdtempSync(join(tmpdir(), 'wmfslice-bench-'));
try {
    console.log('| mix | input | SVG | native | node | node / native |');
    console.log('| --- | ---: | ---: | ---: | ---: | ---: |');
    const loadStart = performance.now();
    await convert(new Uint8Array(0)).catch(() => {}); // loads the module
    const loadMs = performance.now() - loadStart;
    for (const mix of ['polyline', 'small', 'text', 'bitmap']) {
        const file = join(work, `${mix}.wmf`);
        check(spawnSync(values['make-large'], [mix, values.bytes, file, '1']), 'make-large');
        const bytes = readFileSync(file);
        const nativeMs = [];
        for (let i = 0; i < runs; i++) {
            const start = performance.now();
            check(spawnSync(values.native, ['-q', 'svg', file, '-o', '/dev/null']), 'native');
            nativeMs.push(performance.now() - start);
        }
        const nodeMs = [];
        let svgBytes = 0;
        for (let i = 0; i < runs; i++) {
            const start = performance.now();
            const {svg} = await convert(bytes, {output: 'bytes'});
            nodeMs.push(performance.now() - start);
            svgBytes = svg.length;
        }
        const n = median(nativeMs);
        const j = median(nodeMs);
        const mb = (size) => `${(size / 1e6).toFixed(1)} MB`;
        console.log(`| ${mix} | ${mb(statSync(file).size)} | ${mb(svgBytes)} | ${
            (n / 1000).toFixed(2)} s | ${(j / 1000).toFixed(2)} s | ${(j / n).toFixed(2)} |`);
    }
    console.log(`\nLoading the module (once): ${loadMs.toFixed(0)} ms; medians of ${runs} runs.`);
} finally {
    rmSync(work, {recursive: true, force: true});
}
