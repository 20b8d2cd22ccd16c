// Opens the pages that "/html" writes in the system's Chromium and checks them as a reader would
// use them: links, pictures, search, the console, and the time the large page takes to open.
//
// Usage: node page_test.mjs SC61860DIS REPO_DIR [SCREENSHOT.png]
// Exit 77 (skipped) when Chromium or the node modules are not installed.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const skipped = 77;

const [tool, repo, screenshotOut] = process.argv.slice(2);
if (!tool || !repo) {
  console.error('usage: node page_test.mjs SC61860DIS REPO_DIR [SCREENSHOT.png]');
  process.exit(2);
}
if (!fs.existsSync(chromiumPath)) {
  console.log(`SKIPPED: no Chromium at ${chromiumPath} (apt-get install chromium)`);
  process.exit(skipped);
}
let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  console.log('SKIPPED: puppeteer-core is not installed (npm ci in tests/browser)');
  process.exit(skipped);
}

const failures = [];
function check(ok, what) {
  if (!ok) failures.push(what);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-test-'));
function run(dir, args) {
  execFileSync(tool, args, { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
}
function folder(name, files) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir);
  for (const [to, from] of Object.entries(files)) fs.copyFileSync(from, path.join(dir, to));
  return dir;
}

// The cases: the bundled demo, the real player program traced with a symbol file of areas, and
// the dense 64 KiB benchmark image with its 10,000 labels and 2,000 areas.
const cases = [];
{
  const dir = folder('demo', {
    'demo.bin': path.join(repo, 'examples/demo.bin'),
    'symbol.h': path.join(repo, 'examples/symbol.h'),
  });
  cases.push({ name: 'demo', dir, page: 'demo.html', args: ['demo.bin', '/adr', '0x4000', '0x4000'], search: 'PRINT' });
}
{
  const dir = folder('player', {
    'play.bin': path.join(repo, 'tests/fixtures/osaka2-pc1350-play.bin'),
    'symbol.h': path.join(repo, 'tests/browser/player.sym'),
  });
  cases.push({ name: 'player /f', dir, page: 'play.html', args: ['play.bin', '/adr', '0x60E8', '0x60E8', '/f'], search: 'DRUMS' });
}
{
  const dir = path.join(work, 'dense');
  execFileSync('python3', [path.join(repo, 'bench/gen.py'), dir], { stdio: 'ignore' });
  cases.push({ name: 'dense 64 KiB', dir, page: 'dense64.html', args: ['dense64.bin', '/adr', '0'], timed: true });
}

const browser = await puppeteer.launch({
  executablePath: chromiumPath,
  headless: true,
  userDataDir: path.join(work, 'profile'),
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

try {
  for (const c of cases) {
    run(c.dir, [...c.args, '/html']);
    // The pictures that "/img" writes, to compare with the page's.
    run(c.dir, [...c.args, '/img']);
    const page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 900 });
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('requestfailed', (r) => errors.push(`request failed: ${r.url().slice(0, 80)}`));
    // Nothing but the page itself may be fetched.
    await page.setRequestInterception(true);
    page.on('request', (r) => {
      const url = r.url();
      if (url.startsWith('file:') || url.startsWith('data:')) r.continue();
      else { errors.push(`network request: ${url}`); r.abort(); }
    });

    const url = 'file://' + path.join(c.dir, c.page);
    // The machine is shared: the best of three openings is the page's own time.
    let openMs = Infinity;
    for (let attempt = 0; attempt < (c.timed ? 3 : 1); ++attempt) {
      const started = Date.now();
      await page.goto(url, { waitUntil: 'load', timeout: 60000 });
      openMs = Math.min(openMs, Date.now() - started);
    }
    const size = fs.statSync(path.join(c.dir, c.page)).size;
    console.log(`# ${c.name}: ${(size / 1e6).toFixed(2)} MB, opened in ${openMs} ms`);
    if (c.timed) {
      // The machine is shared with builds; on a busy one the limit grows with the load per core,
      // and the output says so.
      const load = os.loadavg()[0] / os.cpus().length;
      const limit = 3000 * Math.max(1, load);
      check(openMs < limit, `${c.name}: the page opens in ${openMs} ms, under 3 s` +
        (limit > 3000 ? ` x the load per core ${load.toFixed(1)} = ${(limit / 1000).toFixed(1)} s` : ''));
    }

    const links = await page.evaluate(() => {
      const missing = [];
      let count = 0;
      for (const a of document.querySelectorAll('a[href]')) {
        const href = a.getAttribute('href');
        if (!href.startsWith('#')) { missing.push(`external ${href}`); continue; }
        ++count;
        if (!document.getElementById(decodeURIComponent(href.slice(1)))) missing.push(href);
      }
      return { count, missing: missing.slice(0, 10), missingCount: missing.length };
    });
    check(links.count > 0 && links.missingCount === 0,
      `${c.name}: all ${links.count} links have their target ${links.missing.join(' ')}`);

    // An operand's link brings its definition into view.
    const followed = await page.evaluate(async () => {
      const links = [...document.querySelectorAll('#lines a[href^="#L:"]')];
      const link = links.find((a) => {
        const t = document.getElementById(decodeURIComponent(a.getAttribute('href').slice(1)));
        return t && t.tagName === 'DFN';
      });
      if (!link) return 'no operand link to a definition';
      window.scrollTo(0, document.body.scrollHeight);
      link.scrollIntoView();
      link.click();
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const target = document.getElementById(decodeURIComponent(link.getAttribute('href').slice(1)));
      const box = target.getBoundingClientRect();
      const inView = box.top >= 0 && box.bottom <= window.innerHeight;
      return inView && location.hash === link.getAttribute('href') ? '' : `not in view: ${location.hash} ${box.top}`;
    });
    check(followed === '', `${c.name}: following an operand's link shows its definition ${followed}`);

    // Every picture decodes at the area's pixel size with the pixels of the .bmp of "/img".
    const pictures = await page.evaluate(() => [...document.querySelectorAll('img.pic')].map((img) => ({
      file: img.dataset.file, width: img.naturalWidth, height: img.naturalHeight, complete: img.complete,
    })));
    let compared = 0;
    const badPictures = [];
    for (const [i, pic] of pictures.entries()) {
      const bmpPath = path.join(c.dir, pic.file);
      const decoded = pic.complete && pic.width > 0 && pic.height > 0;
      if (!decoded) { badPictures.push(`${pic.file} does not decode`); continue; }
      if (!fs.existsSync(bmpPath)) continue; // "/img" writes no file for this area
      const bmp = fs.readFileSync(bmpPath);
      const width = bmp.readInt32LE(18);
      const height = bmp.readInt32LE(22);
      const same = await page.evaluate(async (index, data) => {
        const img = document.querySelectorAll('img.pic')[index];
        const other = new Image();
        other.src = 'data:image/bmp;base64,' + data;
        await other.decode();
        const pixels = (im) => {
          const canvas = document.createElement('canvas');
          canvas.width = im.naturalWidth;
          canvas.height = im.naturalHeight;
          const g = canvas.getContext('2d');
          g.drawImage(im, 0, 0);
          return g.getImageData(0, 0, canvas.width, canvas.height).data;
        };
        const a = pixels(img);
        const b = pixels(other);
        return a.length === b.length && a.every((v, k) => v === b[k]);
      }, i, bmp.toString('base64'));
      if (!(pic.width === width && pic.height === height && same))
        badPictures.push(`${pic.file} ${pic.width}x${pic.height} (file ${width}x${height})`);
      ++compared;
    }
    check(pictures.length > 0 && badPictures.length === 0,
      `${c.name}: ${pictures.length} pictures decode, ${compared} have the size and pixels of ` +
      `the .bmp of /img ${badPictures.slice(0, 5).join(' ')}`);

    // The search box finds a label.
    const label = c.search || await page.evaluate(() => {
      const d = document.querySelector('#lines dfn');
      return d ? d.id.slice(2) : '';
    });
    await page.type('#find input', label);
    await page.keyboard.press('Enter');
    await page.waitForFunction((l) => location.hash === '#L:' + l, { timeout: 5000 }, label).catch(() => {});
    const hash = await page.evaluate(() => location.hash);
    check(hash === '#L:' + label, `${c.name}: search finds ${label} (${hash})`);

    if (c.name === 'demo') {
      const shot = screenshotOut || path.join(work, 'demo.png');
      await page.evaluate(() => { location.hash = ''; window.scrollTo(0, 0); });
      await page.screenshot({ path: shot });
      const png = fs.readFileSync(shot);
      const ok = png.readUInt32BE(16) === 1200 && png.readUInt32BE(20) === 900 && png.length > 20000;
      check(ok, `demo: screenshot ${png.readUInt32BE(16)}x${png.readUInt32BE(20)}, ${png.length} bytes`);
    }
    check(errors.length === 0, `${c.name}: the console shows no error ${errors.slice(0, 5).join(' | ')}`);
    await page.close();
  }
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}

if (failures.length > 0) {
  console.log(`${failures.length} check(s) failed`);
  process.exit(1);
}
console.log('all checks passed');
