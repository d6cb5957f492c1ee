#!/usr/bin/python3
"""The page in headless Chromium, from file:// and from a local server.

Picks three corpus files and one that is not a metafile, checks the pictures
appear and the error shows, that the SVGs downloaded one by one and in the
zip equal the native tool's byte for byte, that a PNG of the chosen size
comes out, and that the page asked for nothing outside its folder. With
--large FILE... it also times how long the page takes to show each file.

  web/test/browser_test.py --page build-wasm/web --native build/wmfslice \
      [--corpus DIR] [--large a.wmf b.wmf] [--screenshot docs/web-page.png]

Needs Debian's chromium, chromium-driver and python3-selenium.
"""
import argparse
import functools
import http.server
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

FILES = [
    # Polygons; its SVG, past 160 KB, is deflated in one of fflate's workers.
    'hughbe-windows__tigernph.wmf',
    'hughbe-libreoffice__libreoffice_OSS-Artwork-stackframe.wmf',  # text
    'inkscape__images-depths__textastext.wmf',  # bitmaps of several depths
]
FALLBACK_COUNT = 3


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print(f'FAILED: {what}', flush=True)
        return ok


def pick_files(corpus):
    names = [n for n in FILES if (corpus / n).exists()]
    if len(names) < FALLBACK_COUNT:
        # A corpus without these: the first files of the manifest instead.
        rows = (corpus / 'MANIFEST.tsv').read_text().splitlines()[1:]
        for row in rows:
            name = row.split('\t')[0]
            if name not in names:
                names.append(name)
            if len(names) == FALLBACK_COUNT:
                break
    return [corpus / n for n in names]


def start_server(folder):
    handler = functools.partial(QuietHandler, directory=str(folder))
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium') or '/usr/bin/chromium'
    for argument in ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage',
                     '--window-size=1200,900']:
        options.add_argument(argument)
    options.add_experimental_option('prefs', {
        'download.default_directory': str(downloads),
        'download.prompt_for_download': False,
        'profile.default_content_setting_values.automatic_downloads': 1,
    })
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    driver = webdriver.Chrome(service=Service(shutil.which('chromedriver') or '/usr/bin/chromedriver'),
                              options=options)
    # Headless Chromium downloads only when told where.
    driver.execute_cdp_cmd('Browser.setDownloadBehavior',
                           {'behavior': 'allow', 'downloadPath': str(downloads)})
    return driver


def wait_for_file(folder, name, timeout=60):
    path = folder / name
    end = time.time() + timeout
    while time.time() < end:
        if path.exists() and not (folder / (name + '.crdownload')).exists():
            return path
        time.sleep(0.1)
    return None


def wait_settled(driver, count, timeout):
    def settled(d):
        cards = d.find_elements(By.CSS_SELECTOR, '.card')
        states = [c.get_attribute('data-state') for c in cards]
        return len(cards) == count and all(s in ('done', 'failed') for s in states)
    WebDriverWait(driver, timeout).until(settled)
    return driver.find_elements(By.CSS_SELECTOR, '.card')


def png_size(path):
    data = path.read_bytes()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        return None
    return struct.unpack('>II', data[16:24])


def svg_name(path):
    return path.name[:-4] + '.svg' if path.name.lower().endswith('.wmf') else path.name + '.svg'


def native_svg(native, path):
    return subprocess.run([str(native), '-q', 'svg', str(path)], check=True, capture_output=True).stdout


def run_page(driver, url, probe_url, files, notes, native, downloads, checks, label, screenshot=None):
    for leftover in downloads.iterdir():
        leftover.unlink()
    driver.get(url)
    base = url.rsplit('/', 1)[0] + '/'
    driver.find_element(By.ID, 'files').send_keys('\n'.join(str(p) for p in files + [notes]))
    cards = wait_settled(driver, len(files) + 1, 120)
    by_name = {c.get_attribute('data-name'): c for c in cards}

    for path in files:
        card = by_name.get(path.name)
        if not checks.check(card is not None and card.get_attribute('data-state') == 'done',
                            f'{label}: {path.name} converted'):
            continue
        drawn = driver.execute_script(
            'const img = arguments[0].querySelector(".picture img");'
            'return img && img.complete && img.naturalWidth > 0 && img.src.startsWith("blob:");', card)
        checks.check(drawn, f'{label}: {path.name} shows its picture from a blob URL')
        checks.check(driver.execute_script('return !document.querySelector(".results svg");'),
                     f'{label}: no SVG put into the page')

    if screenshot:
        # The page as the files left it, whole cards in view (README).
        driver.set_window_size(1000, 1000)
        driver.execute_script('window.scrollTo(0, 0)')
        time.sleep(0.3)
        driver.save_screenshot(str(screenshot))

    note = by_name.get(notes.name)
    if checks.check(note is not None and note.get_attribute('data-state') == 'failed',
                    f'{label}: {notes.name} refused'):
        text = note.find_element(By.CSS_SELECTOR, '.error').text
        checks.check('Not a Windows Metafile' in text, f'{label}: error for a file that is not one: {text!r}')

    # One by one, from each card's button.
    for path in files:
        card = by_name.get(path.name)
        if card is None or card.get_attribute('data-state') != 'done':
            continue
        card.find_element(By.CSS_SELECTOR, '.actions .svg').click()
        got = wait_for_file(downloads, svg_name(path))
        checks.check(got is not None and got.read_bytes() == native_svg(native, path),
                     f'{label}: the downloaded {svg_name(path)} equals the native tool\'s')

    # The zip of them all.
    driver.find_element(By.ID, 'zip').click()
    archive = wait_for_file(downloads, 'wmfslice-svg.zip')
    if checks.check(archive is not None, f'{label}: the zip downloaded'):
        with zipfile.ZipFile(archive) as z:
            checks.check(z.testzip() is None, f'{label}: the zip\'s CRCs hold')
            for path in files:
                checks.check(z.read(svg_name(path)) == native_svg(native, path),
                             f'{label}: {svg_name(path)} in the zip equals the native tool\'s')

    # A PNG at the chosen size.
    size = driver.find_element(By.ID, 'png-size')
    size.clear()
    size.send_keys('300')
    first = files[0]
    by_name[first.name].find_element(By.CSS_SELECTOR, '.actions .png').click()
    png = wait_for_file(downloads, first.name[:-4] + '.png')
    dims = png_size(png) if png else None
    checks.check(dims is not None and max(dims) == 300, f'{label}: PNG of longer side 300 (got {dims})')

    # Nothing asked for outside the page's folder.
    resources = driver.execute_script(
        'return performance.getEntriesByType("resource").map((e) => e.name);')
    outside = [r for r in resources if not (r.startswith(base) or r.startswith('blob:') or r.startswith('data:'))]
    checks.check(not outside, f'{label}: requests outside the page: {outside}')
    errors = [e['message'] for e in driver.get_log('browser') if e['level'] == 'SEVERE']
    checks.check(not errors, f'{label}: console errors: {errors}')
    # The page's policy stops a request even to the server it came from.
    probe = driver.execute_async_script(
        'const done = arguments[arguments.length - 1];'
        'fetch(arguments[0]).then(() => done("fetched"), () => done("blocked"));', probe_url)
    checks.check(probe == 'blocked', f'{label}: a fetch from the page was {probe}')
    driver.get_log('browser')  # the probe's report of the violation



def time_large(driver, url, path, checks):
    driver.get(url)
    # The longest time between two frames while it converts: the page stays
    # responsive when the work is in the worker.
    driver.execute_script('''
        window.longestFrame = 0;
        let last = performance.now();
        const tick = (now) => { window.longestFrame = Math.max(window.longestFrame, now - last);
                                last = now; requestAnimationFrame(tick); };
        requestAnimationFrame(tick);''')
    start = time.time()
    driver.find_element(By.ID, 'files').send_keys(str(path))
    cards = wait_settled(driver, 1, 600)
    wall = time.time() - start
    card = cards[0]
    ok = checks.check(card.get_attribute('data-state') == 'done', f'{path.name} converted in the page')
    if not ok:
        return
    shown = float(card.get_attribute('data-shown-ms'))
    convert = float(card.get_attribute('data-convert-ms'))
    frame = driver.execute_script('return window.longestFrame;')
    line = (f'{path.name}: {path.stat().st_size} bytes, ready after {shown / 1000:.2f} s '
            f'(conversion in the worker {convert / 1000:.2f} s, longest frame {frame:.0f} ms, '
            f'wall {wall:.2f} s)')
    if card.get_attribute('data-picture') == 'when asked':
        # Too many elements to draw unasked: drawn on the button.
        start = time.time()
        card.find_element(By.CSS_SELECTOR, '.picture .draw').click()
        WebDriverWait(driver, 600, poll_frequency=0.2).until(
            lambda d: card.get_attribute('data-drawn-ms'))
        drawn = driver.execute_script(
            'const img = arguments[0].querySelector(".picture img");'
            'return img && img.complete && img.naturalWidth > 0;', card)
        checks.check(drawn, f'{path.name}: its picture drawn when asked')
        line += (f'; picture drawn when asked, in {float(card.get_attribute("data-drawn-ms")) / 1000:.2f} s '
                 f'(wall {time.time() - start:.2f} s)')
    else:
        line += '; picture shown then'
    print(line, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--page', type=pathlib.Path, default=pathlib.Path('build-wasm/web'))
    parser.add_argument('--native', type=pathlib.Path, default=pathlib.Path('build/wmfslice'))
    parser.add_argument('--corpus', type=pathlib.Path)
    parser.add_argument('--large', type=pathlib.Path, nargs='*', default=[])
    parser.add_argument('--screenshot', type=pathlib.Path)
    parser.add_argument('--only', choices=['file', 'http'])
    args = parser.parse_args()

    here = pathlib.Path(__file__).resolve().parent
    candidates = [args.corpus, here.parents[2] / 'shared' / 'corpus', pathlib.Path('/work/shared/corpus')]
    corpus = next((c for c in candidates if c and (c / 'MANIFEST.tsv').exists()), None)
    if corpus is None:
        print('browser test skipped: no corpus folder (--corpus DIR)')
        return 0
    page = args.page.resolve()
    if not (page / 'index.html').exists() or not (page / 'worker-source.js').exists():
        print(f'{page} has no built page: run scripts/build-web.sh', file=sys.stderr)
        return 1
    native = args.native.resolve()
    files = pick_files(corpus)
    checks = Checks()
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        notes = tmp / 'notes.wmf'
        notes.write_text('These are notes, not a metafile, whatever the name says.\n' * 4)
        downloads = tmp / 'downloads'
        downloads.mkdir()
        server = start_server(page)
        driver = browser(downloads)
        try:
            probe_url = f'http://127.0.0.1:{server.server_port}/page.css'
            targets = []
            if args.only in (None, 'file'):
                targets.append(('file://', page.as_uri() + '/index.html'))
            if args.only in (None, 'http'):
                targets.append(('http://', f'http://127.0.0.1:{server.server_port}/index.html'))
            for n, (label, url) in enumerate(targets):
                run_page(driver, url, probe_url, files, notes, native, downloads, checks, label,
                         args.screenshot if n == 0 else None)
            for path in args.large:
                time_large(driver, targets[-1][1], path.resolve(), checks)
        finally:
            driver.quit()
            server.shutdown()
    print(f'browser: {checks.passed} passed, {checks.failed} failed')
    return 1 if checks.failed else 0


if __name__ == '__main__':
    sys.exit(main())
