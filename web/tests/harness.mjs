// What the browser tests and bench/web-compare share: the page served on
// 127.0.0.1, the system's Chromium driven by Playwright, and converting
// files in the page as a user does, collecting what it shows and downloads.
import { spawn } from 'node:child_process';
import { accessSync, constants, readdirSync, readFileSync } from 'node:fs';
import { delimiter, dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const siteDir = process.env.LZWCONV_SITE || join(root, 'build-web', 'site');
export const cliPath = process.env.LZWCONV_CLI || join(root, 'build', 'cli', 'lzwconv');

// The Chromium on PATH: Playwright downloads no browser of its own.
export function findChromium() {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH (scripts/install-deps web)');
}

// Serves `site` on a free port of 127.0.0.1 with web/serve.py, cross-origin
// isolated unless `isolated` is false.
export async function serve(site = siteDir, { isolated = true } = {}) {
  const options = isolated ? ['--quiet'] : ['--quiet', '--not-isolated'];
  const server = spawn('python3', [join(root, 'web', 'serve.py'), site, '0', ...options],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: server.stdout });
  const url = await new Promise((resolveUrl, reject) => {
    server.once('exit', (code) => reject(new Error(`serve.py ended with ${code}`)));
    lines.once('line', resolveUrl);
  });
  const ended = new Promise((resolveEnd) => server.once('exit', resolveEnd));
  // Ends the server; the promise settles once it has gone.
  return { url, close: () => { server.kill(); return ended; } };
}

export async function launch() {
  // Chromium's sandbox cannot start as root, which CI runs as.
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({ executablePath: findChromium(), headless: true, args });
}

// A fresh page at `url`, once its converter module has loaded. Errors of
// the page's scripts are collected in page.errors. Without
// `acceptDownloads`, each download is cancelled as it starts.
export async function openPage(browser, url, viewport = { width: 1000, height: 800 },
  { acceptDownloads = true } = {}) {
  const context = await browser.newContext({ acceptDownloads, viewport });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

// Converts `paths` in the page as if picked together in its file input,
// and waits until each has its outcome. Returns, in order, per file: its
// line's state ('done' or 'failed'), outcome text, output name, summary,
// gauge, whether it offers a download and whether it held it back (with its
// note), its milliseconds as the page timed them, the module's memory
// afterwards, and the downloaded bytes when `read` (else the download's
// path).
export async function convert(page, paths, { timeout = 120000, read = true } = {}) {
  const before = await page.locator('.job').count();
  const downloads = [];
  const onDownload = (download) => downloads.push(download);
  page.on('download', onDownload);
  try {
    await page.setInputFiles('#pick', paths);
    await page.waitForFunction(([from, count]) => {
      const jobs = [...document.querySelectorAll('.job')].slice(from);
      return jobs.length === count &&
        jobs.every((job) => job.dataset.state === 'done' || job.dataset.state === 'failed');
    }, [before, paths.length], { timeout, polling: 100 });
    const lines = await page.$$eval('.job', (jobs, from) => jobs.slice(from).map((job) => ({
      state: job.dataset.state,
      outcome: job.querySelector('.outcome .message').textContent,
      output: job.querySelector('.to').textContent,
      summary: job.querySelector('.summary').textContent,
      gauge: { value: job.querySelector('.gauge').value, max: job.querySelector('.gauge').max },
      offersDownload: job.querySelector('a.download:not([hidden])') !== null,
      heldBack: job.dataset.heldBack === 'true',
      note: job.querySelector('.outcome .note').textContent,
      milliseconds: Number(job.dataset.milliseconds),
      memory: Number(job.dataset.memory),
    })), before);
    // Every download that was not held back has started by the time its
    // line is done.
    const done = lines.filter((line) => line.state === 'done' && !line.heldBack).length;
    const deadline = Date.now() + 10000;
    while (downloads.length < done && Date.now() < deadline) await page.waitForTimeout(50);
    const byName = new Map(downloads.map((download) => [download.suggestedFilename(), download]));
    for (const line of lines) {
      const download = byName.get(line.output);
      line.downloaded = Boolean(download) && line.state === 'done' && !line.heldBack;
      if (line.downloaded) {
        const path = await download.path();
        line.bytes = read ? readFileSync(path) : null;
        line.path = path;
      }
    }
    lines.downloadCount = downloads.length;
    return lines;
  } finally {
    page.off('download', onDownload);
  }
}

// The memory that the browsers this process started hold: the proportional
// set size (shared pages split between their sharers) of every Chromium
// process below this one, in bytes, from Linux's /proc. The tab's own memory and
// the Blobs that the browser process keeps for it are both in it.
export function browserMemory() {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const below = (pid) => {
    for (let p = parents.get(pid); p !== undefined; p = parents.get(p)) {
      if (p === process.pid) return true;
    }
    return false;
  };
  let total = 0;
  for (const pid of parents.keys()) {
    if (!below(pid)) continue;
    try {
      if (!readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('chrom')) continue;
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      total += Number(rollup.match(/^Pss:\s+(\d+) kB/m)[1]) * 1024;
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return total;
}
