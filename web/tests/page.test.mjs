// The page in a real browser (the system's Chromium, headless): it converts
// both ways with results identical to the command line's, lists what it
// makes and restores, shows every damaged container's message without a
// download, follows a long conversion with its bar while answering input,
// fits a phone, offers the downloads that the browser would hold back,
// removes lines and cancels conversions, giving their memory back, works
// from its service worker with the server gone, and speaks to screen
// readers. The page is served cross-origin isolated, so the file is read
// ahead by the input Worker; one test serves it as a plain static server
// does.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { browserMemory, cliPath, convert, launch, openPage, root, serve } from './harness.mjs';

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

// The page's words for what `lzwconv -l` lists of the container at `path`.
function listing(path) {
  const listed = execFileSync(cliPath, ['-l', path], { encoding: 'utf8' })
    .trim().split('\n')[1].trim().split(/\s+/);
  const [chunks, source, size] = listed.slice(0, 3).map(Number);
  const count = (n, word) => `${n.toLocaleString('en')} ${word}${n === 1 ? '' : 's'}`;
  return `${count(chunks, 'chunk')}, ${count(source, 'byte')} held in ${count(size, 'byte')}, ` +
    `ratio ${listed[3]}`;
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

  test('compresses every file dropped at once, one line each, into the command line\'s bytes, listed', async () => {
    await freshPage();
    const names = [...sources.keys()];
    const lines = await convert(page, names.map((name) => join(scratch, name)));
    assert.equal(lines.length, names.length);
    const dir = mkdtempSync(join(scratch, 'made-'));
    lines.forEach((line, i) => {
      const name = names[i];
      assert.equal(line.outcome, 'Done!', name);
      assert.equal(line.output, `${name}.LZW`);
      assert.ok(line.downloaded, `${name}: downloaded`);
      assert.ok(line.bytes.equals(containers.get(name)), `${name}: the command line's container`);
      // An empty source gives the range 0 to 0, shown as 0 to 1 as the
      // window's gauge shows it; once it is done, the bar is full.
      assert.equal(line.gauge.value, line.gauge.max, `${name}: the bar at its end`);
      // The sizes and ratio of the container made, as lzwconv -l lists it.
      writeFileSync(join(dir, `${name}.LZW`), line.bytes);
      assert.equal(line.summary, listing(join(dir, `${name}.LZW`)), `${name}: its listing`);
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
      assert.equal(line.summary, listing(join(dir, `${name}.LZW`)));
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
    // The bar stands after the last chunk tried, a failing one included; a
    // container of no chunks that restores ends with a full bar.
    const done = message === 'Done!';
    const expected = done && Number(positions) === 0 ? line.gauge.max : Math.max(Number(positions), 0);
    assert.equal(line.gauge.value, expected, `${what}: the bar`);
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
  await line.locator('.status', { hasText: 'Converting' }).waitFor();

  let answeredWhileRunning = 0;
  let slowest = 0;
  const positions = new Set();
  for (;;) {
    const started = Date.now();
    await page.keyboard.press('Shift');
    const seen = await page.evaluate(() => {
      const job = document.querySelectorAll('.job')[document.querySelectorAll('.job').length - 1];
      return {
        keys: window.keys,
        state: job.dataset.state,
        value: job.querySelector('.gauge').value,
        announced: job.querySelector('[role=status]').textContent,
      };
    });
    if (seen.state !== 'running') break;
    // Nothing of the line's progress is announced: its live region waits
    // for the outcome.
    assert.equal(seen.announced, '', 'announced while converting');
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

test('a line whose download the browser would hold back says so and offers its button', async () => {
  await freshPage();
  const dir = mkdtempSync(join(scratch, 'twelve-'));
  const paths = [];
  for (let i = 0; i < 12; ++i) {
    paths.push(join(dir, `file${i}.txt`));
    writeFileSync(paths[i], `file ${i}\n`);
  }
  const lines = await convert(page, paths);
  // Nine start at once (Chromium would start ten, then drop the first that
  // the user asks for), and each after them waits for its button.
  lines.forEach((line, i) => {
    assert.equal(line.outcome, 'Done!', `${i}`);
    assert.equal(line.heldBack, i >= 9, `${i}: held back`);
    assert.equal(line.downloaded, i < 9, `${i}: downloaded at once`);
    assert.ok(line.offersDownload, `${i}: offers its download`);
    assert.equal(line.note, i >= 9 ? ' The browser holds back this many downloads at once: press Download.' : '');
  });
  assert.equal(lines.downloadCount, 9);
  // A user presses each button a while after its note shows; meanwhile no
  // download starts by itself.
  let late = 0;
  const onLate = () => { late += 1; };
  page.on('download', onLate);
  await page.waitForTimeout(1000);
  page.off('download', onLate);
  assert.equal(late, 0, 'downloads that started after the nine');
  for (const i of [9, 10, 11]) {
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.locator('.job').nth(i).locator('a.download').click(),
    ]);
    assert.equal(download.suggestedFilename(), `file${i}.txt.LZW`);
    const expected = commandLine(`file${i}.txt`, readFileSync(paths[i]), `file${i}.txt.LZW`);
    assert.ok(readFileSync(await download.path()).equals(expected), `${i}: its button downloads it`);
  }
});

// Waits until the line `index` is in `state`.
async function lineIn(target, index, state, timeout = 120000) {
  await target.locator(`.job >> nth=${index}`).and(target.locator(`[data-state="${state}"]`))
    .waitFor({ timeout });
}

test('lines are removed and cleared, a waiting file dropped and a running conversion cancelled, leaving nothing behind', async () => {
  await freshPage();
  const dir = mkdtempSync(join(scratch, 'remove-'));
  const noise = Buffer.alloc(128 << 20);
  for (let i = 0; i < noise.length; i += 4) noise.writeUInt32LE(Math.imul(i + 1, 2654435761) >>> 0, i);
  const files = { 'first.txt': Buffer.from('first\n'), 'big.bin': noise, 'waiting.txt': Buffer.from('waiting\n'), 'last.txt': Buffer.from('last\n') };
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, name), bytes);
  const downloads = [];
  page.on('download', (download) => downloads.push(download));
  await page.setInputFiles('#pick', Object.keys(files).map((name) => join(dir, name)));
  const line = (name) => page.locator('.job', { has: page.locator('.from', { hasText: name }) });

  await lineIn(page, 0, 'done');
  const firstUrl = await line('first.txt').locator('a.download').getAttribute('href');
  const fetches = (url) => page.evaluate(async (u) => fetch(u).then(() => true, () => false), url);
  assert.equal(await fetches(firstUrl), true);
  await lineIn(page, 1, 'running');
  await page.waitForFunction(() => document.querySelectorAll('.gauge')[1].value > 0);
  assert.equal(await line('big.bin').locator('.line-button').textContent(), 'Cancel');

  // The waiting file leaves the queue; Clear takes only the finished line,
  // and lets its result go.
  await line('waiting.txt').getByRole('button', { name: 'Remove waiting.txt' }).click();
  await page.getByRole('button', { name: 'Clear' }).click();
  assert.deepEqual(await page.locator('.job .from').allTextContents(), ['big.bin', 'last.txt']);
  assert.equal(await fetches(firstUrl), false, 'the removed line\'s result is gone');

  await line('big.bin').getByRole('button', { name: 'Cancel big.bin' }).click();
  assert.equal(await line('big.bin').getAttribute('data-state'), 'cancelled');
  assert.equal(await line('big.bin').locator('.message').textContent(), 'Cancelled');
  assert.equal(await line('big.bin').locator('a.download').isVisible(), false);
  await lineIn(page, 1, 'done');
  assert.equal(await line('last.txt').locator('.message').textContent(), 'Done!');
  await page.waitForTimeout(200);
  assert.deepEqual(downloads.map((d) => d.suggestedFilename()), ['first.txt.LZW', 'last.txt.LZW']);
  const expected = commandLine('last.txt', files['last.txt'], 'last.txt.LZW');
  assert.ok(readFileSync(await downloads[1].path()).equals(expected));

  // Removing a line moves the focus to the next one's button.
  await line('big.bin').getByRole('button', { name: 'Remove big.bin' }).focus();
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Remove last.txt');
  await page.getByRole('button', { name: 'Clear' }).click();
  assert.equal(await page.locator('.job').count(), 0);
  assert.equal(await page.getByRole('button', { name: 'Clear' }).isDisabled(), true);
  assert.deepEqual(page.errors, []);
});

test('removing the results gives their memory back, and so does a cancelled conversion', async () => {
  const dir = mkdtempSync(join(scratch, 'memory-'));
  // Containers of one byte repeated, small, that restore to 512 MiB each.
  const names = ['run0', 'run1', 'run2'];
  for (const name of names) {
    execFileSync('sh', ['-c', `head -c ${512 << 20} /dev/zero | "$0" -q > "$1"`, cliPath, join(dir, `${name}.LZW`)]);
  }
  // Downloads are cancelled as they start: only the page holds the results.
  const memoryPage = await openPage(browser, server.url, undefined, { acceptDownloads: false });
  try {
    await memoryPage.waitForTimeout(1000);
    const mib = (bytes) => Math.round(bytes / 1048576);
    const before = browserMemory();
    await memoryPage.setInputFiles('#pick', [join(dir, 'run0.LZW'), join(dir, 'run1.LZW')]);
    await lineIn(memoryPage, 0, 'done');
    await lineIn(memoryPage, 1, 'done');
    const held = browserMemory();
    // Settles within `ms`, or fails, at most 200 MiB above where it started.
    const settles = async (what, ms = 30000) => {
      const until = Date.now() + ms;
      let now = browserMemory();
      while (now > before + (200 << 20) && Date.now() < until) {
        await memoryPage.waitForTimeout(500);
        now = browserMemory();
      }
      console.log(`# memory: ${mib(before)} MiB at the start, ${mib(held)} MiB holding two 512 MiB results, ${mib(now)} MiB ${what}`);
      return now;
    };
    assert.ok(held - before >= 512 << 20, `held ${mib(held - before)} MiB more`);
    await memoryPage.getByRole('button', { name: 'Clear' }).click();
    assert.ok(await settles('after Clear') <= before + (200 << 20));

    await memoryPage.setInputFiles('#pick', [join(dir, 'run2.LZW')]);
    await lineIn(memoryPage, 0, 'running');
    await memoryPage.waitForFunction(() => {
      const gauge = document.querySelector('.gauge');
      return gauge.value >= gauge.max / 2;
    }, null, { polling: 20 });
    await memoryPage.getByRole('button', { name: 'Cancel run2.LZW' }).click();
    assert.equal(await memoryPage.locator('.job .message').textContent(), 'Cancelled');
    assert.ok(await settles('after a cancel half way') <= before + (200 << 20));
  } finally {
    await memoryPage.context().close();
  }
});

test('after a reload with its server gone, the page loads from its service worker and converts', async () => {
  const own = await serve();
  const offline = await openPage(browser, own.url);
  try {
    // Installed, with the page's files kept, once it controls the page.
    await offline.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await own.close();
    await offline.reload();
    await offline.waitForSelector('body[data-ready="true"]');
    assert.equal(await offline.evaluate(() => navigator.serviceWorker.controller !== null), true);
    // Still isolated: the kept files keep their headers, and the file is
    // read ahead by the input Worker.
    assert.equal(await offline.evaluate(() => crossOriginIsolated), true);
    const dir = mkdtempSync(join(scratch, 'offline-'));
    const bytes = text(200000, 9);
    writeFileSync(join(dir, 'kept.txt'), bytes);
    const [compressed] = await convert(offline, [join(dir, 'kept.txt')]);
    assert.equal(compressed.outcome, 'Done!');
    assert.ok(compressed.bytes.equals(commandLine('kept.txt', bytes, 'kept.txt.LZW')));
    writeFileSync(join(dir, 'kept.txt.LZW'), compressed.bytes);
    const [restored] = await convert(offline, [join(dir, 'kept.txt.LZW')]);
    assert.ok(restored.bytes.equals(bytes));
    assert.deepEqual(offline.errors, []);
  } finally {
    await offline.context().close();
    own.close();
  }
});

test('screen readers hear each bar by its file and each line\'s outcome alone; the focus ring is not the drop\'s look', async () => {
  await freshPage();
  const dir = mkdtempSync(join(scratch, 'a11y-'));
  writeFileSync(join(dir, 'alpha.txt'), 'alpha\n');
  writeFileSync(join(dir, 'beta.txt.LZW'), Buffer.from('not a container'));
  const lines = await convert(page, [join(dir, 'alpha.txt'), join(dir, 'beta.txt.LZW')]);
  assert.equal(await page.getByRole('progressbar', { name: 'alpha.txt' }).count(), 1);
  assert.equal(await page.getByRole('progressbar', { name: 'beta.txt.LZW' }).count(), 1);
  // The only live regions on the page are the lines' outcomes, each holding
  // its line's message and nothing of another line.
  const live = await page.$$eval('[aria-live], [role=status], [role=alert], [role=log]', (nodes) =>
    nodes.map((node) => ({ outcome: node.matches('.job > .foot > .outcome'), text: node.textContent })));
  assert.deepEqual(live, [
    { outcome: true, text: lines[0].outcome },
    { outcome: true, text: lines[1].outcome },
  ]);
  assert.notEqual(lines[1].outcome, 'Done!');

  // The ring of the keyboard's focus, and the look of a file held over the
  // page, differ: a ring outside the zone, against a solid border and a fill.
  const look = () => page.$eval('#drop', (drop) => {
    const style = getComputedStyle(drop);
    return { outline: style.outlineStyle, border: style.borderTopStyle, fill: style.backgroundColor };
  });
  const plain = await look();
  await page.locator('h1').click();
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pick');
  const focused = await look();
  await page.evaluate(() => document.activeElement.blur());
  await page.evaluate(() => window.dispatchEvent(new DragEvent('dragover', { cancelable: true })));
  const over = await look();
  await page.evaluate(() => window.dispatchEvent(new DragEvent('dragleave', { relatedTarget: null })));
  assert.deepEqual(focused, { ...plain, outline: 'solid' });
  assert.equal(over.outline, 'none');
  assert.equal(over.border, 'solid');
  assert.notEqual(over.fill, plain.fill);
});
