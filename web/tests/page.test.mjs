// The page in a real browser (the system's Chromium, headless): it converts
// both ways with results identical to the command line's, shows every
// damaged container's message without a download, follows a long
// conversion with its bar while answering input, and fits a phone. The page
// is served cross-origin isolated, so the file is read ahead by the input
// Worker; one test serves it as a plain static server does.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { cliPath, convert, launch, openPage, root, serve } from './harness.mjs';

const damagedTool = process.env.LZWCONV_DAMAGED_TOOL ||
  join(root, 'build', 'tests', 'write_damaged_containers');
const artifacts = process.env.LZWCONV_ARTIFACTS || join(root, 'build-web', 'screenshots');

let server;
let browser;
let page;
let scratch;

// Chromium starts only so many downloads of one page without a click (ten),
// so each test converts in a fresh page.
async function freshPage() {
  await page?.context().close();
  page = await openPage(browser, server.url);
}

// Seeded text of words, so that it compresses as text does.
function text(size, seed) {
  const words = ['container', 'chunk', 'the', 'of', 'LZW', 'restore', 'a', 'table',
    'code', 'dictionary', 'and', 'byte', 'stream', 'header', 'to', 'is'];
  let state = seed >>> 0;
  const bytes = Buffer.alloc(size);
  let at = 0;
  while (at < size) {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    const word = words[state >>> 28] + ((state & 0xff) < 24 ? '.\n' : ' ');
    at += bytes.write(word, at);
  }
  return bytes;
}

// What the command line makes of `bytes` named `name`: lzwconv run on a copy
// in a directory of its own. Returns the output's bytes.
function commandLine(name, bytes, outputName) {
  const dir = mkdtempSync(join(scratch, 'cli-'));
  writeFileSync(join(dir, name), bytes);
  execFileSync(cliPath, ['-q', '-T', '1', join(dir, name)]);
  return readFileSync(join(dir, outputName));
}

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'lzwconv-web-'));
  mkdirSync(artifacts, { recursive: true });
  server = await serve();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

test('the lead is the converter window\'s info text', async () => {
  await freshPage();
  assert.equal(await page.evaluate(() => crossOriginIsolated), true);
  const rc = readFileSync(join(root, 'ui', 'resources', 'lzwconv.rc'), 'latin1');
  const info = JSON.parse(rc.match(/CONTROL\s+("Compress[^"]*")/)[1]);
  assert.equal(await page.textContent('#info'), info);
});

describe('converting like the command line', () => {
  const sources = new Map();
  const containers = new Map();

  before(() => {
    const large = text(3 << 20, 1);
    // The first chunk's running total: where the dictionary of the first
    // chunk fills up.
    const container = commandLine('probe', large, 'probe.LZW');
    const table = container.readUInt32LE(6);
    const boundary = container.readUInt32LE(table + 4);
    sources.set('empty', Buffer.alloc(0));
    sources.set('one.bin', Buffer.from([0x41]));
    sources.set('boundary-less.txt', large.subarray(0, boundary - 1));
    sources.set('boundary.txt', large.subarray(0, boundary));
    sources.set('boundary-more.txt', large.subarray(0, boundary + 1));
    sources.set('report.txt', large);
    const random = Buffer.alloc(1 << 20);
    for (let i = 0; i < random.length; ++i) random[i] = (Math.imul(i + 7, 2654435761) >>> 13) & 0xff;
    sources.set('random.dat', random);
    for (const [name, bytes] of sources) {
      writeFileSync(join(scratch, name), bytes);
      containers.set(name, commandLine(name, bytes, `${name}.LZW`));
    }
  });

  test('compresses every file dropped at once, one line each, into the command line\'s bytes', async () => {
    await freshPage();
    const names = [...sources.keys()];
    const lines = await convert(page, names.map((name) => join(scratch, name)));
    assert.equal(lines.length, names.length);
    lines.forEach((line, i) => {
      const name = names[i];
      assert.equal(line.outcome, 'Done!', name);
      assert.equal(line.output, `${name}.LZW`);
      assert.ok(line.downloaded, `${name}: downloaded`);
      assert.ok(line.bytes.equals(containers.get(name)), `${name}: the command line's container`);
      // As the window's gauge: an empty source gives the range 0 to 0,
      // shown as 0 to 1, and the one position 0.
      assert.equal(line.gauge.value, name === 'empty' ? 0 : line.gauge.max, `${name}: the bar at its end`);
    });
    assert.deepEqual(page.errors, []);
  });

  test('restores the command line\'s containers to the sources, listing each first', async () => {
    await freshPage();
    const names = [...sources.keys()];
    const dir = mkdtempSync(join(scratch, 'containers-'));
    for (const name of names) writeFileSync(join(dir, `${name}.LZW`), containers.get(name));
    const lines = await convert(page, names.map((name) => join(dir, `${name}.LZW`)));
    lines.forEach((line, i) => {
      const name = names[i];
      assert.equal(line.outcome, 'Done!', name);
      assert.equal(line.output, name);
      assert.ok(line.downloaded, `${name}: downloaded`);
      assert.ok(line.bytes.equals(sources.get(name)), `${name}: restored`);
      assert.equal(line.gauge.value, line.gauge.max, `${name}: the bar at its end`);
      // The same figures as lzwconv -l.
      const listed = execFileSync(cliPath, ['-l', join(dir, `${name}.LZW`)], { encoding: 'utf8' })
        .trim().split('\n')[1].trim().split(/\s+/);
      const [chunks, source, size] = listed.slice(0, 3).map(Number);
      const count = (n, word) => `${n.toLocaleString('en')} ${word}${n === 1 ? '' : 's'}`;
      assert.equal(line.summary, `${count(chunks, 'chunk')}, ${count(source, 'byte')} held in ` +
        `${count(size, 'byte')}, ratio ${listed[3]}`);
    });
    await page.screenshot({ path: join(artifacts, 'page.png'), fullPage: true });
  });

  test('converts as well from a server that does not isolate the page', async () => {
    const plain = await serve(undefined, { isolated: false });
    const other = await openPage(browser, plain.url);
    try {
      assert.equal(await other.evaluate(() => crossOriginIsolated), false);
      const [compressed] = await convert(other, [join(scratch, 'report.txt')]);
      assert.ok(compressed.bytes.equals(containers.get('report.txt')));
      const dir = mkdtempSync(join(scratch, 'plain-'));
      writeFileSync(join(dir, 'report.txt.LZW'), containers.get('report.txt'));
      const [restored] = await convert(other, [join(dir, 'report.txt.LZW')]);
      assert.ok(restored.bytes.equals(sources.get('report.txt')));
    } finally {
      await other.context().close();
      plain.close();
    }
  });

  test('takes files dropped on the page, offline once loaded', async () => {
    await page.context().setOffline(true);
    const before = await page.locator('.job').count();
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['dropped text'], 'dropped.txt'));
      window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, cancelable: true }));
    });
    const line = page.locator('.job').nth(before);
    await line.locator('.outcome', { hasText: 'Done!' }).waitFor();
    assert.equal(await line.locator('.to').textContent(), 'dropped.txt.LZW');
    const expected = commandLine('dropped.txt', Buffer.from('dropped text'), 'dropped.txt.LZW');
    const href = await line.locator('a.download').getAttribute('href');
    const bytes = await page.evaluate(async (url) => [...new Uint8Array(await (await fetch(url)).arrayBuffer())], href);
    assert.ok(Buffer.from(bytes).equals(expected));
  });
});

test('every damaged container shows its message and its progress, and only "Done!" offers a download', async () => {
  await freshPage();
  const dir = mkdtempSync(join(scratch, 'damaged-'));
  execFileSync(damagedTool, [dir]);
  const cases = readFileSync(join(dir, 'cases.tsv'), 'utf8').trim().split('\n')
    .map((row) => row.split('\t'));
  assert.ok(cases.length > 30);
  const lines = await convert(page, cases.map(([file]) => join(dir, file)));
  let downloads = 0;
  lines.forEach((line, i) => {
    const [, message, positions, what] = cases[i];
    assert.equal(line.outcome, message, what);
    // The bar stands after the last chunk tried, a failing one included.
    assert.equal(line.gauge.value, Math.max(Number(positions), 0), `${what}: the bar`);
    const done = message === 'Done!';
    assert.equal(line.state, done ? 'done' : 'failed', what);
    assert.equal(line.offersDownload, done, `${what}: a download only after "Done!"`);
    assert.equal(line.downloaded, done, what);
    if (done) downloads += 1;
  });
  assert.equal(lines.downloadCount, downloads);
});

test('a 256 MiB conversion moves the bar to its end while the page answers input', async () => {
  await freshPage();
  const path = join(scratch, 'large.bin');
  // A MiB of noise, 256 times: nothing that a 12-bit dictionary can use.
  const block = Buffer.alloc(1 << 20);
  for (let i = 0; i < block.length; ++i) block[i] = (Math.imul(i, 2246822519) >>> 17) & 0xff;
  writeFileSync(path, Buffer.concat(Array(256).fill(block)));
  await page.evaluate(() => {
    window.keys = 0;
    document.addEventListener('keydown', () => { window.keys += 1; });
  });
  const before = await page.locator('.job').count();
  const converting = convert(page, [path], { read: false, timeout: 300000 });
  const line = page.locator('.job').nth(before);
  await line.locator('.outcome', { hasText: 'Converting' }).waitFor();

  let answeredWhileRunning = 0;
  let slowest = 0;
  const positions = new Set();
  for (;;) {
    const started = Date.now();
    await page.keyboard.press('Shift');
    const seen = await page.evaluate(() => ({
      keys: window.keys,
      state: document.querySelectorAll('.job')[document.querySelectorAll('.job').length - 1].dataset.state,
      value: document.querySelectorAll('.gauge')[document.querySelectorAll('.gauge').length - 1].value,
    }));
    if (seen.state !== 'running') break;
    slowest = Math.max(slowest, Date.now() - started);
    answeredWhileRunning += 1;
    positions.add(seen.value);
    await page.waitForTimeout(100);
  }
  const [result] = await converting;
  assert.equal(result.outcome, 'Done!');
  assert.equal(result.gauge.max, 256 << 20);
  assert.equal(result.gauge.value, result.gauge.max);
  assert.ok(answeredWhileRunning >= 3, `answered ${answeredWhileRunning} times while converting`);
  assert.ok(slowest < 1000, `slowest answer ${slowest} ms`);
  assert.ok(positions.size >= 2, 'the bar moved while converting');
  // Read in slices and written in parts: the module never held the file.
  assert.ok(result.memory <= 64 << 20, `the module grew to ${result.memory} bytes`);
  rmSync(path);
});

test('fits a phone\'s screen', async () => {
  const phone = await openPage(browser, server.url, { width: 360, height: 740 });
  const [line] = await convert(phone, [join(root, 'README.md')]);
  assert.equal(line.outcome, 'Done!');
  const width = await phone.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 360, `the page is ${width} px wide`);
  await phone.screenshot({ path: join(artifacts, 'page-phone.png'), fullPage: true });
  await phone.context().close();
});
