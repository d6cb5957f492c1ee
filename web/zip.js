// The page's zip of many SVGs: local headers, the central directory and the
// end record, with names in UTF-8. The browser's own deflate
// (CompressionStream 'deflate-raw') compresses; a browser without it, or a
// file that does not shrink, is stored.
'use strict';
const WmfsliceZip = (() => {
    const crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
        let c = n;
        for (let k = 0; k < 8; k++)
            c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        crcTable[n] = c >>> 0;
    }

    function crc32(bytes) {
        let c = 0xffffffff;
        for (let i = 0; i < bytes.length; i++)
            c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
        return (c ^ 0xffffffff) >>> 0;
    }

    async function deflateRaw(bytes) {
        if (typeof CompressionStream !== 'function')
            return null;
        try {
            const stream =
                new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
            return new Uint8Array(await new Response(stream).arrayBuffer());
        } catch {
            return null; // 'deflate-raw' unknown to this browser
        }
    }

    function dosTime(date) {
        const time = (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1);
        const year = Math.max(date.getFullYear(), 1980);
        return {time, date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate()};
    }

    // entries: [{ name, bytes: Uint8Array }] → a Blob of the zip.
    async function zip(entries, now = new Date()) {
        const encoder = new TextEncoder();
        const {time, date} = dosTime(now);
        const parts = [];
        const directory = [];
        let offset = 0;
        for (const entry of entries) {
            const name = encoder.encode(entry.name);
            const crc = crc32(entry.bytes);
            let data = await deflateRaw(entry.bytes);
            let method = 8;
            if (!data || data.length >= entry.bytes.length) {
                data = entry.bytes;
                method = 0;
            }
            if (offset + 30 + name.length + data.length > 0xffffffff ||
                entry.bytes.length > 0xffffffff)
                throw new RangeError('the zip would pass 4 GiB: download the files one by one');
            // What the local header and the directory entry share, from
            // "version needed" to the name's length.
            const common = (view, at) => {
                view.setUint16(at, 20, true);         // version needed: 2.0
                view.setUint16(at + 2, 0x0800, true); // names in UTF-8
                view.setUint16(at + 4, method, true);
                view.setUint16(at + 6, time, true);
                view.setUint16(at + 8, date, true);
                view.setUint32(at + 10, crc, true);
                view.setUint32(at + 14, data.length, true);
                view.setUint32(at + 18, entry.bytes.length, true);
                view.setUint16(at + 22, name.length, true);
            };
            const local = new DataView(new ArrayBuffer(30));
            local.setUint32(0, 0x04034b50, true);
            common(local, 4);
            parts.push(local, name, data);
            const central = new DataView(new ArrayBuffer(46));
            central.setUint32(0, 0x02014b50, true);
            central.setUint16(4, 20, true); // made by: 2.0
            common(central, 6);
            central.setUint32(42, offset, true);
            directory.push(central, name);
            offset += 30 + name.length + data.length;
        }
        if (entries.length > 0xffff)
            throw new RangeError('too many files for one zip');
        const directorySize = directory.reduce((sum, part) => sum + part.byteLength, 0);
        const end = new DataView(new ArrayBuffer(22));
        end.setUint32(0, 0x06054b50, true);
        end.setUint16(8, entries.length, true);
        end.setUint16(10, entries.length, true);
        end.setUint32(12, directorySize, true);
        end.setUint32(16, offset, true);
        return new Blob([...parts, ...directory, end], {type: 'application/zip'});
    }

    return {zip, crc32};
})();
