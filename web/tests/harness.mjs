// What the browser tests and bench/web-compare share: the page served on
// 127.0.0.1, the system's Chromium driven by Playwright, and converting
// files in the page as a user does, collecting what it shows and downloads.
import { spawn } from 'node:child_process';
import { accessSync, constants, readFileSync } from 'node:fs';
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
  return { url, close: () => server.kill() };
}

export async function launch() {
  // Chromium's sandbox cannot start as root, which CI runs as.
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({ executablePath: findChromium(), headless: true, args });
}

// A fresh page at `url`, once its converter module has loaded. Errors of
// the page's scripts are collected in page.errors.
export async function openPage(browser, url, viewport = { width: 1000, height: 800 }) {
  const context = await browser.newContext({ acceptDownloads: true, viewport });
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
// gauge, whether it offers a download, its milliseconds as the page timed
// them, the module's memory afterwards, and the downloaded bytes when `read`
// (else the download's path).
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
      outcome: job.querySelector('.outcome').firstChild.textContent,
      output: job.querySelector('.to').textContent,
      summary: job.querySelector('.summary').textContent,
      gauge: { value: job.querySelector('.gauge').value, max: job.querySelector('.gauge').max },
      offersDownload: job.querySelector('a.download') !== null,
      milliseconds: Number(job.dataset.milliseconds),
      memory: Number(job.dataset.memory),
    })), before);
    // Every download has started by the time its line is done.
    const done = lines.filter((line) => line.state === 'done').length;
    const deadline = Date.now() + 10000;
    while (downloads.length < done && Date.now() < deadline) await page.waitForTimeout(50);
    const byName = new Map(downloads.map((download) => [download.suggestedFilename(), download]));
    for (const line of lines) {
      const download = byName.get(line.output);
      line.downloaded = Boolean(download) && line.state === 'done';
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
