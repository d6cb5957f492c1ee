// The page's worker: converts one file per message, so that the page stays
// responsive on a large file. assemble.mjs puts it after the wasm module and
// wmfslice.mjs (convert is theirs) into one classic script.
//   in:  { id, bytes: ArrayBuffer, options }
//   out: { id, progress } now and then, then { id, svg: ArrayBuffer, warnings,
//        warningSummary, ms } or { id, error: { status, message, warnings },
//        partial?: ArrayBuffer, ms }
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
            self.postMessage({id, error: failure, partial: error.partial.buffer, ms},
                             [error.partial.buffer]);
        else
            self.postMessage({id, error: failure, ms});
    }
};
