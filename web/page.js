// The page: files in, one card per file, conversions in a worker one after
// another, downloads out. Each picture is an <img> of a blob URL of its SVG,
// never SVG put into the page itself.
'use strict';
(() => {
    const $ = (selector) => document.querySelector(selector);
    const input = $('#files');
    const drop = $('#drop');
    const status = $('#status');
    const results = $('#results');
    const overall = $('#overall');
    const pngSize = $('#png-size');
    const zipButton = $('#zip');
    const eachButton = $('#each');
    const clearButton = $('#clear');

    const worker = new Worker(
        URL.createObjectURL(new Blob([self.WMFSLICE_WORKER_SOURCE], {type: 'text/javascript'})));

    const items = new Map(); // id → item
    const queue = [];
    let nextId = 1;
    let busy = null; // the item the worker has

    const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

    function formatBytes(n) {
        if (n < 1024)
            return `${n} bytes`;
        if (n < 1024 * 1024)
            return `${(n / 1024).toFixed(1)} KB`;
        return `${(n / 1024 / 1024).toFixed(1)} MB`;
    }

    function svgName(name) { return `${name.replace(/\.wmf$/i, '')}.svg`; }

    // Names of the zip's and the downloads' files, one of each.
    function uniqueNames(list) {
        const seen = new Map();
        return list.map((name) => {
            const count = seen.get(name.toLowerCase()) || 0;
            seen.set(name.toLowerCase(), count + 1);
            return count === 0 ? name
                               : name.replace(/(\.[^.]*)?$/, (ext) => ` (${count + 1})${ext}`);
        });
    }

    function download(url, name) {
        const a = document.createElement('a');
        a.href = url;
        a.download = name;
        document.body.append(a);
        a.click();
        a.remove();
    }

    function downloadBlob(blob, name) {
        const url = URL.createObjectURL(blob);
        download(url, name);
        setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    function updateStatus() {
        const all = [...items.values()];
        const done = all.filter((item) => item.state === 'done');
        const failed = all.filter((item) => item.state === 'failed');
        const waiting = all.length - done.length - failed.length;
        let text;
        if (all.length === 0)
            text = 'No files yet.';
        else if (waiting > 0)
            text = `Converting: ${done.length + failed.length} of ${
                plural(all.length, 'file', 'files')} done.`;
        else {
            text = `${plural(done.length, 'file', 'files')} converted`;
            text += failed.length ? `, ${failed.length} could not be.` : '.';
        }
        status.textContent = text;
        overall.parentElement.hidden = waiting === 0;
        const finished = done.length + failed.length + (busy ? busy.progress : 0);
        overall.value = all.length ? finished / all.length : 0;
        zipButton.disabled = eachButton.disabled = done.length === 0;
        clearButton.disabled = all.length === 0 || waiting > 0;
    }

    function addFiles(files) {
        for (const file of files) {
            const id = nextId++;
            const card = $('#card').content.firstElementChild.cloneNode(true);
            card.dataset.name = file.name;
            card.dataset.state = 'waiting';
            card.querySelector('.name').textContent = file.name;
            card.querySelector('.progress').setAttribute('aria-label', `Converting ${file.name}`);
            card.querySelector('.facts').textContent = `${formatBytes(file.size)}, waiting`;
            results.append(card);
            const item = {id, file, card, state: 'waiting', progress: 0, picked: performance.now()};
            items.set(id, item);
            queue.push(item);
        }
        updateStatus();
        next();
    }

    async function next() {
        if (busy || queue.length === 0)
            return;
        const item = queue.shift();
        busy = item;
        item.card.dataset.state = item.state = 'converting';
        item.card.querySelector('.facts').textContent =
            `${formatBytes(item.file.size)}, converting…`;
        let bytes;
        try {
            bytes = await item.file.arrayBuffer();
        } catch (error) {
            busy = null;
            fail(item, {
                status: 'input',
                message: `${item.file.name}: could not be read (${error.message})`
            });
            next();
            return;
        }
        worker.postMessage({id: item.id, bytes, options: {}}, [bytes]);
    }

    function fail(item, error) {
        item.state = 'failed';
        const card = item.card;
        card.dataset.state = 'failed';
        card.querySelector('.picture').remove();
        const text = card.querySelector('.error');
        text.hidden = false;
        text.textContent =
            error.status === 'input'
                ? `Not a Windows Metafile, or not one that can be read: ${error.message}`
                : `Could not convert (${error.status}): ${error.message}`;
        card.querySelector('.facts').textContent = formatBytes(item.file.size);
        updateStatus();
    }

    function showWarnings(item, warnings, summary) {
        if (!warnings.length)
            return;
        const details = item.card.querySelector('.warnings');
        details.hidden = false;
        details.querySelector('summary').textContent =
            summary || plural(warnings.length, 'warning', 'warnings');
        const list = details.querySelector('ul');
        for (const warning of warnings) {
            const li = document.createElement('li');
            li.textContent = warning;
            list.append(li);
        }
    }

    // The browser draws an SVG picture on the page's own thread: in
    // Chromium, one of 200,000 elements (a 1 MB metafile of text) held the
    // page still for 8 s, one of 60,000 for 2.4 s, one of 40,000 shapes for
    // 1 s. Past this many, the picture is drawn when asked for.
    const drawnWhenAsked = 50000;

    // The picture of item's SVG, decoded: resolves to the <img>.
    function picture(item) {
        if (!item.picture) {
            const img = new Image();
            img.alt = `Picture converted from ${item.file.name}`;
            img.src = item.url;
            // Drawn or not, the SVG may still be downloaded.
            item.picture = img.decode().catch(() => {}).then(() => img);
        }
        return item.picture;
    }

    async function show(item, svg, elements, warnings, summary, ms, note) {
        const card = item.card;
        item.svg = new Blob([svg], {type: 'image/svg+xml'});
        item.url = URL.createObjectURL(item.svg);
        const facts = card.querySelector('.facts');
        const converted = `${formatBytes(item.file.size)} → SVG ${formatBytes(item.svg.size)}`;
        const took = `converted in ${(ms / 1000).toFixed(2)} s`;
        const box = card.querySelector('.picture');
        const showPicture = async () => {
            const img = await picture(item);
            box.replaceChildren(img);
            const size =
                img.naturalWidth ? `${img.naturalWidth} × ${img.naturalHeight} px` : 'no size';
            facts.textContent = `${converted}, ${size}; ${took}`;
        };
        if (elements > drawnWhenAsked) {
            const button = document.createElement('button');
            button.type = 'button';
            button.className = 'button draw';
            button.textContent = 'Show the picture';
            button.setAttribute('aria-label', `Show the picture of ${item.file.name}`);
            const why = document.createElement('p');
            why.textContent = `${elements.toLocaleString('en')} elements: the browser may take a ` +
                              'while to draw them, and the page waits meanwhile.';
            button.onclick = async () => {
                const asked = performance.now();
                button.disabled = true;
                button.textContent = 'Drawing…';
                await showPicture();
                card.dataset.drawnMs = (performance.now() - asked).toFixed(1);
            };
            const ask = document.createElement('div');
            ask.className = 'ask';
            ask.append(why, button);
            box.replaceChildren(ask);
            facts.textContent = `${converted}; ${took}`;
            card.dataset.picture = 'when asked';
        } else {
            await showPicture();
            card.dataset.picture = 'shown';
        }
        const shown = performance.now() - item.picked;
        showWarnings(item, warnings, summary);
        if (note) {
            const text = card.querySelector('.error');
            text.hidden = false;
            text.textContent = note;
        }
        const actions = card.querySelector('.actions');
        actions.hidden = false;
        const svgButton = actions.querySelector('.svg');
        const pngButton = actions.querySelector('.png');
        svgButton.setAttribute('aria-label', `Download the SVG of ${item.file.name}`);
        pngButton.setAttribute('aria-label', `Download a PNG of ${item.file.name}`);
        svgButton.onclick = () => download(item.url, svgName(item.file.name));
        pngButton.onclick = async () => savePng(item, await picture(item));
        item.state = 'done';
        card.dataset.state = 'done';
        card.dataset.convertMs = ms.toFixed(1);
        card.dataset.shownMs = shown.toFixed(1);
        updateStatus();
    }

    // The browser draws the picture at the chosen size.
    function savePng(item, img) {
        const longer = Math.min(8192, Math.max(16, Math.round(Number(pngSize.value) || 1024)));
        const w = img.naturalWidth || 1;
        const h = img.naturalHeight || 1;
        const scale = longer / Math.max(w, h);
        const canvas = document.createElement('canvas');
        canvas.width = Math.max(1, Math.round(w * scale));
        canvas.height = Math.max(1, Math.round(h * scale));
        try {
            canvas.getContext('2d').drawImage(img, 0, 0, canvas.width, canvas.height);
        } catch {
            status.textContent = `No PNG of ${item.file.name}: the browser could not draw its SVG.`;
            return;
        }
        canvas.toBlob((blob) => {
            if (blob)
                downloadBlob(blob, `${item.file.name.replace(/\.wmf$/i, '')}.png`);
            else
                status.textContent = `No PNG of ${item.file.name}: the browser could not draw it.`;
        }, 'image/png');
    }

    worker.onmessage = (event) => {
        const message = event.data;
        const item = items.get(message.id);
        if (!item)
            return;
        if ('progress' in message) {
            item.progress = message.progress;
            item.card.querySelector('.progress').value = message.progress;
            overall.value = ([...items.values()]
                                 .filter((i) => i.state === 'done' || i.state === 'failed')
                                 .length +
                             message.progress) /
                            items.size;
            return;
        }
        busy = null;
        if (message.error && message.partial) {
            show(item, message.partial, message.elements, message.error.warnings, '', message.ms,
                 `Cut short (${message.error.status}): ${message.error.message}`);
        } else if (message.error) {
            fail(item, message.error);
        } else {
            show(item, message.svg, message.elements, message.warnings, message.warningSummary,
                 message.ms);
        }
        next();
    };

    worker.onerror = (event) => {
        status.textContent =
            `The converter stopped: ${event.message || 'unknown error'}. Reload the page to go on.`;
    };

    input.addEventListener('change', () => {
        addFiles([...input.files]);
        input.value = '';
    });

    drop.addEventListener('dragover', (event) => {
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
        drop.classList.add('over');
    });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', (event) => {
        event.preventDefault();
        drop.classList.remove('over');
        addFiles([...event.dataTransfer.files]);
    });
    // A file dropped beside the zone would make the browser leave the page.
    window.addEventListener('dragover', (event) => event.preventDefault());
    window.addEventListener('drop', (event) => event.preventDefault());

    // The zip is fflate's (fflate.js, from the npm registry), which deflates
    // the larger files in workers of its own: the page stays responsive on
    // big SVGs.
    function zipOf(files) {
        return new Promise((resolve, reject) => {
            fflate.zip(files, {level: 6}, (error, data) => {
                if (error)
                    reject(error);
                else
                    resolve(new Blob([data], {type: 'application/zip'}));
            });
        });
    }

    function converted() { return [...items.values()].filter((item) => item.state === 'done'); }

    zipButton.addEventListener('click', async () => {
        const done = converted();
        const names = uniqueNames(done.map((item) => svgName(item.file.name)));
        status.textContent = `Making a zip of ${plural(done.length, 'SVG', 'SVGs')}…`;
        try {
            const files = {};
            for (let i = 0; i < done.length; i++)
                files[names[i]] = new Uint8Array(await done[i].svg.arrayBuffer());
            downloadBlob(await zipOf(files), 'wmfslice-svg.zip');
            status.textContent = `The zip of ${plural(done.length, 'SVG', 'SVGs')} is downloading.`;
        } catch (error) {
            status.textContent = `No zip: ${error.message}`;
        }
    });

    eachButton.addEventListener('click', () => {
        const done = converted();
        const names = uniqueNames(done.map((item) => svgName(item.file.name)));
        done.forEach((item, i) => download(item.url, names[i]));
    });

    clearButton.addEventListener('click', () => {
        for (const item of items.values())
            if (item.url)
                URL.revokeObjectURL(item.url);
        items.clear();
        results.replaceChildren();
        updateStatus();
        input.focus();
    });
})();
