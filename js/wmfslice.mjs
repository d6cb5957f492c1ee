// wmfslice for JavaScript: Windows Metafiles to SVG in node and in browsers
// (pages and workers), through the conversion library built for WebAssembly.
// The wasm is inside wmfslice-core.mjs, so there is nothing else to fetch.
import createCore from './wmfslice-core.mjs';

// The commands of the C side (wmfslice_js.c).
const COMMAND_SVG = 0;
const COMMAND_INFO = 1;
const COMMAND_TRACE = 2;
const COMMAND_JSON = 3;

/**
 * A conversion that failed: status is the library's name for why ("input",
 * "refused", "incomplete", "cut", ...), message its error text. A picture
 * cut at a budget keeps what was made of it in partial.
 */
class WmfsliceError extends Error {
    constructor(status, message, warnings = [], partial = undefined) {
        super(message);
        this.name = 'WmfsliceError';
        this.status = status;
        this.warnings = warnings;
        if (partial !== undefined)
            this.partial = partial;
    }
}

let corePromise = null;

// One instance serves every call: each runs to its end synchronously, so
// calls never overlap inside it.
function loadCore() {
    if (!corePromise)
        corePromise = createCore();
    return corePromise;
}

function asBytes(input) {
    if (input instanceof Uint8Array)
        return input;
    if (input instanceof ArrayBuffer)
        return new Uint8Array(input);
    if (ArrayBuffer.isView(input))
        return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    throw new TypeError(
        'wmfslice: the metafile must be a Uint8Array, an ArrayBuffer or a typed array');
}

// Output comes in chunks of any size; a doubling buffer keeps the copies few.
class Collector {
    constructor() {
        this.bytes = new Uint8Array(1 << 16);
        this.length = 0;
    }
    add(heap, pointer, size) {
        if (this.length + size > this.bytes.length) {
            let capacity = this.bytes.length * 2;
            while (capacity < this.length + size)
                capacity *= 2;
            const grown = new Uint8Array(capacity);
            grown.set(this.bytes.subarray(0, this.length));
            this.bytes = grown;
        }
        this.bytes.set(heap.subarray(pointer, pointer + size), this.length);
        this.length += size;
    }
    result() { return this.bytes.slice(0, this.length); }
}

function budget(value, name) {
    if (value === undefined || value === null)
        return 0;
    if (typeof value !== 'number' || !(value >= 0))
        throw new RangeError(
            `wmfslice: ${name} must be a number of 0 or more (0: the default, Infinity: none)`);
    return value;
}

function integer(value, name, max) {
    if (value === undefined || value === null)
        return 0;
    if (!Number.isInteger(value) || value < 0 || value > max)
        throw new RangeError(`wmfslice: ${name} must be an integer from 0 to ${max}`);
    return value;
}

function decode(bytes) {
    // A byte-order mark at the start is part of the output, not a hint.
    return new TextDecoder('utf-8', {ignoreBOM: true}).decode(bytes);
}

async function run(command, input, options = {}) {
    const bytes = asBytes(input);
    const fileType = integer(options.fileType, 'fileType', 0xffff);
    let extended = -1; // the library's default
    if (options.extended !== undefined && options.extended !== null)
        extended = options.extended ? 1 : 0;
    const devicePixels = integer(options.devicePixels, 'devicePixels', 0xffffffff);
    const maxDecodedPixels = budget(options.maxDecodedPixels, 'maxDecodedPixels');
    const maxSvgBytes = budget(options.maxSvgBytes, 'maxSvgBytes');
    const endOnly = options.breakPolicy === 'end-only' ? 1 : 0;
    const onProgress = typeof options.onProgress === 'function' ? options.onProgress : null;

    const pending = loadCore();
    const core = await pending;
    const output = new Collector();
    core.wmfsTake = (pointer, size) => {
        output.add(core.HEAPU8, pointer, size);
        return 0;
    };
    // Told inside the call, handed on after it would be too late for a
    // progress bar: so the callback runs there, and what it throws is kept
    // for after the call, since it cannot unwind through the wasm.
    let progressError = null;
    core.wmfsProgress = (done, total) => {
        if (!onProgress || progressError)
            return;
        try {
            onProgress(total > 0 ? done / total : 1);
        } catch (error) {
            progressError = error;
        }
    };

    const inputPointer = core._malloc(Math.max(bytes.length, 1));
    if (!inputPointer)
        throw new WmfsliceError('no-memory', 'no memory for the input');
    let result = 0;
    let aborted = false;
    try {
        core.HEAPU8.set(bytes, inputPointer);
        try {
            result = core._wmfs_js_run(command, inputPointer, bytes.length, fileType, extended,
                                       devicePixels, maxDecodedPixels, maxSvgBytes, endOnly,
                                       onProgress ? 1 : 0);
        } catch (error) {
            // The wasm aborted (out of memory past what the heap can grow
            // to, or a trap): that instance is done with; the next call
            // makes another.
            aborted = true;
            if (corePromise === pending)
                corePromise = null;
            throw new WmfsliceError('internal', `the conversion stopped: ${error.message}`);
        }
        if (!result)
            throw new WmfsliceError('no-memory', 'no memory for the result');
        const status = core._wmfs_result_status(result);
        const warnings = [];
        const count = core._wmfs_result_warning_count(result);
        for (let i = 0; i < count; i++)
            warnings.push(core.UTF8ToString(core._wmfs_result_warning(result, i)));
        const summary = core.UTF8ToString(core._wmfs_result_warning_summary(result));
        if (progressError)
            throw progressError;
        if (status !== 0) {
            const statusName = core.UTF8ToString(core._wmfs_status_name(status));
            const message = core.UTF8ToString(core._wmfs_result_error(result));
            const partial = statusName === 'cut' ? output.result() : undefined;
            throw new WmfsliceError(statusName, message, warnings, partial);
        }
        return {output: output.result(), warnings, warningSummary: summary};
    } finally {
        if (!aborted) {
            if (result)
                core._wmfs_result_free(result);
            core._free(inputPointer);
        }
        core.wmfsTake = core.wmfsProgress = null;
    }
}

/**
 * The picture as SVG: { svg, warnings, warningSummary }. svg is a string,
 * or the UTF-8 bytes with options.output 'bytes'.
 */
async function convert(bytes, options = {}) {
    const {output, warnings, warningSummary} = await run(COMMAND_SVG, bytes, options);
    return {svg: options.output === 'bytes' ? output : decode(output), warnings, warningSummary};
}

/** What wmfslice info --json tells of the metafile, as an object. */
async function info(bytes, options = {}) {
    const {output} = await run(COMMAND_INFO, bytes, options);
    return JSON.parse(decode(output));
}

/**
 * The host-call stream: one line per call, readable or (options.format
 * 'json') JSON Lines; options.breakPolicy 'end-only' asks for one slice.
 */
async function trace(bytes, options = {}) {
    const {output} =
        await run(options.format === 'json' ? COMMAND_JSON : COMMAND_TRACE, bytes, options);
    return decode(output);
}

/** The version of the conversion library inside. */
async function version() {
    const core = await loadCore();
    return core.UTF8ToString(core._wmfs_svg_version());
}

export {convert, info, trace, version, WmfsliceError};
