// Build step: the npm package's folder from the emscripten output.
//   node assemble.mjs OUTDIR CORE_JS VERSION
// The core is built as a classic script (the page's worker needs one), so
// the package's ES module of it is that script with its export added.
import {copyFileSync, mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [outdir, coreJs, version] = process.argv.slice(2);
if (!version) {
    console.error('usage: node assemble.mjs OUTDIR CORE_JS VERSION');
    process.exit(2);
}
mkdirSync(outdir, {recursive: true});
const core = readFileSync(coreJs, 'utf8');
if (!core.includes('var createWmfsliceCore'))
    throw new Error(`${coreJs} does not define createWmfsliceCore: built with other settings?`);
writeFileSync(join(outdir, 'wmfslice-core.mjs'), `${core}\nexport default createWmfsliceCore;\n`);
copyFileSync(join(here, 'wmfslice.mjs'), join(outdir, 'wmfslice.mjs'));
copyFileSync(join(here, 'README.md'), join(outdir, 'README.md'));
copyFileSync(join(here, '..', 'LICENSE'), join(outdir, 'LICENSE'));
const manifest =
    readFileSync(join(here, 'package.json.in'), 'utf8').replaceAll('@PROJECT_VERSION@', version);
writeFileSync(join(outdir, 'package.json'), manifest);
