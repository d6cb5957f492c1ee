// The page's worker: converts one file per message, so that the page stays
// responsive on a large file. assemble.mjs puts it after the wasm module and
// wmfslice.mjs (convert is theirs) into one classic script.
//   in:  { id, bytes: ArrayBuffer, options }
//   out: { id, progress } now and then, then { id, svg: ArrayBuffer, elements,
//        warnings, warningSummary, ms } or { id, error: { status, message,
//        warnings }, partial?: ArrayBuffer, elements?, ms }
//
// elements: the SVG's start tags (text has no bare '<': it is escaped), which
// tells the page how long the browser will take to draw it.
function countElements(svg) {
    let count = 0;
    for (let i = svg.indexOf(0x3c); i !== -1; i = svg.indexOf(0x3c, i + 1))
        if (svg[i + 1] !== 0x2f)
            count++;
    return count;
}

self.onmessage = async (event) => {
    const {id, bytes, options} = event.data;
    const start = performance.now();
    const onProgress = (fraction) => self.postMessage({id, progress: fraction});
    try {
        const result = await convert(bytes, {...options, output: 'bytes', onProgress});
        const ms = performance.now() - start;
        self.postMessage({
            id,
            svg: result.svg.buffer,
            elements: countElements(result.svg),
            warnings: result.warnings,
            warningSummary: result.warningSummary,
            ms
        },
                         [result.svg.buffer]);
    } catch (error) {
        const ms = performance.now() - start;
        const failure = {
            status: error.status || 'error',
            message: error.message || String(error),
            warnings: error.warnings || [],
        };
        if (error.partial)
            self.postMessage({
                id,
                error: failure,
                partial: error.partial.buffer,
                elements: countElements(error.partial),
                ms
            },
                             [error.partial.buffer]);
        else
            self.postMessage({id, error: failure, ms});
    }
};
