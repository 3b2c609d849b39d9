// Figures of the web build, not a test: the page's size, its load time to the first frame against an empty
// page from the same server in the same run, and phone-sized screenshots held both ways.
// Usage: node measure.mjs [RUNS] [SCREENSHOT-FOLDER]
import { readdirSync, readFileSync, statSync, mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { gzipSync, brotliCompressSync, constants } from 'node:zlib';
import { webBuild, site, serve, launch, openGame, within } from './harness.mjs';

const runs = Number(process.argv[2] || 5);
const shots = resolve(process.argv[3] || 'screenshots');
const mb = (n) => (n / 1e6).toFixed(3) + ' MB';

// Sizes as a static server sends them: as they are, and compressed the way a server that precompresses its
// files (or compresses on the fly at its top level) would: gzip -9 and brotli 11.
const rows = [];
for (const name of readdirSync(webBuild).filter((n) => /^quickfive\.\w+$/.test(n)).sort()) {
  const data = readFileSync(join(webBuild, name));
  rows.push({
    name,
    raw: statSync(join(webBuild, name)).size,
    gzip: gzipSync(data, { level: 9 }).length,
    brotli: brotliCompressSync(data, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
  });
}
const sum = (key) => rows.reduce((t, r) => t + r[key], 0);
const total = { raw: sum('raw'), gzip: sum('gzip'), brotli: sum('brotli') };
console.log('file                  as is       gzip -9     brotli 11');
for (const r of [...rows, { name: 'total', ...total }])
  console.log(`${r.name.padEnd(18)} ${mb(r.raw).padStart(10)}  ${mb(r.gzip).padStart(10)}  ${mb(r.brotli).padStart(10)}`);

const files = site({
  'empty.html': '<!doctype html><title>empty</title>\n',
  'name.txt': '0.2 type NameField Ann\n0.4 click NameConfirm\n',
  'match.txt': '0.2 type NameField Ann\n0.4 click NameConfirm\n0.6 click Play\n',
  'prompt.txt': '0.2 type NameField Ann\n6 click NameConfirm\n',
});
const server = await serve(files.dir);
const browser = await launch();
try {
  // Each load in a new browser profile: nothing cached, nothing stored.
  const emptyMs = [], gameMs = [], bytes = [];
  for (let i = 0; i < runs; ++i) {
    let context = await browser.newContext({ viewport: { width: 844, height: 390 } });
    const page = await context.newPage();
    await within(30000, 'the empty page', page.goto(server.url + 'empty.html'));
    // Its first frame: the first animation frame after it loaded.
    const frame = () => new Promise((done) => requestAnimationFrame(() => done(performance.now())));
    emptyMs.push(await page.evaluate(frame));
    await context.close();

    context = await browser.newContext({ viewport: { width: 844, height: 390 } });
    const game = await openGame(context, server.url);
    gameMs.push(await game.firstDraw(60000));
    const fetched = () => performance.getEntriesByType('resource').reduce((t, e) => t + e.transferSize, 0);
    bytes.push(await game.page.evaluate(fetched));
    await context.close();
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  console.log(`\nload to the first frame, median of ${runs} (each in a new browser profile, from ${server.url}):`);
  console.log(`  empty page  ${median(emptyMs).toFixed(0)} ms   (all: ${emptyMs.map((x) => x.toFixed(0)).join(' ')})`);
  console.log(`  the game    ${median(gameMs).toFixed(0)} ms   (all: ${gameMs.map((x) => x.toFixed(0)).join(' ')})`);
  console.log(`  fetched by the page after its HTML (as web/serve.py sends it: its .br, or its .gz to a browser that takes no brotli): ${mb(median(bytes))}`);

  mkdirSync(shots, { recursive: true });
  // A match on a 19.5:9 phone, held sideways and then turned upright: each shot with a card just dealt.
  const sideways = { width: 844, height: 390 };
  const context = await browser.newContext({ viewport: sideways, isMobile: true, hasTouch: true });
  const game = await openGame(context, server.url, { seed: 1, script: 'match.txt', trace: 1 });
  for (const [name, viewport] of [
    ['web-phone-landscape.png', sideways],
    ['web-phone-upright.png', { width: sideways.height, height: sideways.width }],
  ]) {
    await game.page.setViewportSize(viewport);
    const dealt = game.lines('card').length;
    await game.until((g) => g.lines('card').length > dealt, 60000, 'the next card');
    await game.page.waitForTimeout(500); // the card turned up
    await game.page.screenshot({ path: join(shots, name) });
    console.log(`screenshot ${join(shots, name)}`);
  }
  await context.close();

  // The menu on the same phone held upright: the name prompt with the page's text box, then the menu.
  const menu = await browser.newContext({ viewport: { width: sideways.height, height: sideways.width }, isMobile: true, hasTouch: true });
  const first = await openGame(menu, server.url, { seed: 1, script: 'prompt.txt', trace: 1 });
  for (const [name, what, shows] of [
    ['web-phone-upright-name.png', 'the name typed, the launch logo gone', (g) =>
      g.texts('NameField').at(-1) === 'Ann' && g.lines('active').some((j) => j.object === 'Logo' && j.value === false)],
    ['web-phone-upright-menu.png', 'the name confirmed', (g) => g.texts('Greeting').at(-1) === 'Welcome Ann'],
  ]) {
    await first.until(shows, 30000, what);
    await first.page.waitForTimeout(500);
    await first.page.screenshot({ path: join(shots, name) });
    console.log(`screenshot ${join(shots, name)}`);
  }
  await menu.close();
} finally {
  await browser.close();
  await server.stop();
  files.remove();
}
