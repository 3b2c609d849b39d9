// The page as an app: its manifest and icons, the files sent precompressed, and the offline worker: once
// opened the page opens and plays without a network, and a new build replaces the kept one.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { get } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gunzipSync, brotliDecompressSync } from 'node:zlib';
import { root, webBuild, servedBrowser, openGame, within, toPage } from './harness.mjs';

const phone = { width: 844, height: 390 };

// A copy of the web build's page: this test builds it anew (a changed page, its worker stamped again).
function copySite() {
  const dir = mkdtempSync(join(tmpdir(), 'qf-app-'));
  for (const name of readdirSync(webBuild).filter((n) => /^(quickfive[.-]|icon-)/.test(n)))
    cpSync(join(webBuild, name), join(dir, name));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}
const workerVersion = (dir) => readFileSync(join(dir, 'quickfive-sw.js'), 'utf8').match(/const version = '(\w+)'/)[1];
// A new build of the page: another page, finished as the build finishes it.
function rebuild(dir, mark) {
  const page = join(dir, 'quickfive.html');
  writeFileSync(page, readFileSync(page, 'utf8').replace('<head>', `<head>\n<meta name="qf-build" content="${mark}">`));
  execFileSync('python3', [join(root, 'web/finish_page.py'), dir, join(root, 'web/service_worker.js')]);
}

function fetchRaw(url, encoding) {
  return new Promise((done, fail) => {
    get(url, { headers: encoding ? { 'Accept-Encoding': encoding } : {} }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => done({ headers: res.headers, body: Buffer.concat(chunks) }));
    }).on('error', fail);
  });
}

describe('the app', () => {
  const served = servedBrowser(copySite);
  before(served.open);
  after(served.close);

  it('has a manifest with icons of 192 and 512 px, for either way the phone is held', async () => {
    const manifest = JSON.parse((await fetchRaw(served.url + 'quickfive.webmanifest')).body);
    assert.equal(manifest.name, 'Quick Five');
    assert.ok(['standalone', 'fullscreen'].includes(manifest.display));
    assert.equal(manifest.orientation, 'any');
    for (const size of [192, 512]) {
      const icon = manifest.icons.find((i) => i.sizes === `${size}x${size}`);
      assert.ok(icon, `an icon of ${size} px`);
      const png = (await fetchRaw(served.url + icon.src)).body;
      assert.equal(png.toString('latin1', 1, 4), 'PNG');
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size]);
    }
  });

  it('is sent precompressed when the browser takes it, and as it is when not', async () => {
    const plain = readFileSync(join(served.files.dir, 'quickfive.wasm'));
    for (const [offered, encoding, decode] of [
      ['gzip, deflate, br', 'br', brotliDecompressSync],
      ['gzip, deflate', 'gzip', gunzipSync],
      [undefined, undefined, (b) => b],
    ]) {
      const { headers, body } = await fetchRaw(served.url + 'quickfive.wasm', offered);
      assert.equal(headers['content-encoding'], encoding, `offered ${offered}`);
      assert.equal(headers['content-type'], 'application/wasm');
      assert.ok(decode(body).equals(plain), `the same bytes once decoded (${encoding})`);
      if (encoding) assert.ok(body.length < plain.length / 2, `${encoding}: ${body.length} of ${plain.length}`);
    }
  });

  it('opens and plays offline once opened, and a new build replaces the kept one', { timeout: 180000 }, async () => {
    const context = await served.browser.newContext({ viewport: phone });
    try {
      const game = await openGame(context, served.url, { trace: 1 });
      await game.firstDraw(30000);
      // The worker has kept this build's files (and only them).
      const keptNames = () =>
        game.page.evaluate(async () => (await caches.keys()).filter((k) => k.startsWith('quickfive-')).join());
      const keptNow = async (version) => {
        let waiting = true;
        const kept = (async () => {
          while (waiting && (await keptNames()) !== 'quickfive-' + version) await game.page.waitForTimeout(100);
        })();
        await within(30000, `the offline worker to keep build ${version} alone`, kept).finally(() => (waiting = false));
      };
      const first = workerVersion(served.files.dir);
      await keptNow(first);

      rebuild(served.files.dir, 'second');
      const second = workerVersion(served.files.dir);
      assert.notEqual(second, first);
      await game.goto();
      await game.firstDraw(30000);
      const mark = () => game.page.evaluate(() => document.querySelector('meta[name=qf-build]')?.content ?? null);
      assert.equal(await mark(), 'second', 'the next load shows the new build');
      await keptNow(second);

      await context.setOffline(true);
      await game.goto();
      await game.firstDraw(30000);
      assert.equal(await mark(), 'second', 'offline, the page kept is the new build');
      // And it plays: a name, then a match.
      await within(30000, 'the name prompt', game.page.locator('#textbox').waitFor({ state: 'visible', timeout: 0 }));
      await game.page.locator('#textbox').fill('Ann');
      await game.page.keyboard.press('Enter');
      await game.until((g) => g.texts('Greeting').at(-1) === 'Welcome Ann', 10000, 'the name confirmed offline');
      const play = await toPage(game.page, 640, 600);
      await game.page.mouse.click(play.x, play.y);
      await game.until((g) => g.texts('ScreenText').includes('Ready?'), 10000, 'a match offline');
      assert.deepEqual(game.errors, []);
    } finally {
      await context.close();
    }
  });
});
