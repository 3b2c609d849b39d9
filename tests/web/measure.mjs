// Figures of the web build, not a test: the page's size, its load time to the first frame and to the first
// input it takes against an empty page from the same server in the same run, the GPU's time at the menu
// against a page that clears its canvas every frame, and phone-sized screenshots held both ways.
// Usage: node measure.mjs [RUNS] [SCREENSHOT-FOLDER]
import { readdirSync, readFileSync, statSync, mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { gzipSync, brotliCompressSync, constants } from 'node:zlib';
import { webBuild, site, serve, launch, openGame, within, firstDrawHook } from './harness.mjs';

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

// An empty WebGL page: a canvas over the page, its context made, one triangle drawn in its first frame.
const emptyPage = `<!doctype html><title>empty</title>
<style>body { margin: 0 } canvas { position: fixed; width: 100vw; height: 100vh }</style><canvas></canvas>
<script>
  requestAnimationFrame(() => {
    const gl = document.querySelector('canvas').getContext('webgl');
    const shader = (type, text) => {
      const s = gl.createShader(type);
      gl.shaderSource(s, text);
      gl.compileShader(s);
      return s;
    };
    const program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER, 'attribute vec2 p; void main() { gl_Position = vec4(p, 0, 1); }'));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER, 'void main() { gl_FragColor = vec4(1); }'));
    gl.linkProgram(program);
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, 0, 1]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  });
</script>
`;

// The least a page that animates costs the GPU: a WebGL canvas cleared to a new colour every frame.
const clearPage = `<!doctype html><title>clear</title>
<style>body { margin: 0 } canvas { position: fixed; width: 100vw; height: 100vh }</style><canvas></canvas>
<script>
  const canvas = document.querySelector('canvas');
  canvas.width = innerWidth * devicePixelRatio;
  canvas.height = innerHeight * devicePixelRatio;
  const gl = canvas.getContext('webgl');
  const frame = (t) => {
    gl.clearColor(0.5 + 0.5 * Math.sin(t / 500), 0.3, 0.4, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
</script>
`;

// The empty page's first input: the first press that reaches it (the game's page says so itself, once its
// frames have taken one: window.qfInputTaken).
const inputHook = () => {
  for (const type of ['mousedown', 'keydown'])
    addEventListener(type, () => (window.qfInputTaken ??= performance.now()), true);
};
// Presses at the page's corner (a letterbox bar: nothing of the game's lies there) from the start of the
// navigation until the page has taken one; milliseconds from the navigation's start.
async function firstInput(page, url) {
  const loading = page.goto(url, { waitUntil: 'commit', timeout: 30000 });
  const given = Date.now() + 60000;
  let taken;
  while (taken === undefined && Date.now() < given) {
    await page.mouse.click(3, 3).catch(() => {});
    taken = await page.evaluate(() => window.qfInputTaken).catch(() => undefined);
  }
  await loading;
  if (taken === undefined) throw new Error(`${url} took no press within 60 s`);
  return taken;
}

// The GPU process's CPU time, milliseconds a second, over `seconds` once what the page shows has settled.
async function gpuCost(browser, seconds) {
  const cdp = await browser.newBrowserCDPSession();
  const gpu = async () => {
    const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
    return processInfo.filter((p) => /gpu/i.test(p.type)).reduce((t, p) => t + p.cpuTime, 0);
  };
  await new Promise((done) => setTimeout(done, 1000));
  const before = await gpu();
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const spent = (await gpu()) - before;
  await cdp.detach();
  return (spent * 1000) / seconds;
}

const files = site({
  'empty.html': emptyPage,
  'clear.html': clearPage,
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
    await page.addInitScript(firstDrawHook);
    await within(30000, 'the empty page', page.goto(server.url + 'empty.html'));
    await within(30000, "the empty page's draw", page.waitForFunction(() => window.__firstDraw !== undefined));
    emptyMs.push(await page.evaluate(() => window.__firstDraw));
    await context.close();

    context = await browser.newContext({ viewport: { width: 844, height: 390 } });
    const game = await openGame(context, server.url);
    gameMs.push(await game.firstDraw(60000));
    const fetched = () => performance.getEntriesByType('resource').reduce((t, e) => t + e.transferSize, 0);
    bytes.push(await game.page.evaluate(fetched));
    await context.close();
  }
  // The first press taken, and the GPU's time: the game at its menu (the name given), the page that clears.
  const emptyInputMs = [], gameInputMs = [], clearGpu = [], menuGpu = [];
  for (let i = 0; i < runs; ++i) {
    let context = await browser.newContext({ viewport: { width: 844, height: 390 } });
    let page = await context.newPage();
    await page.addInitScript(inputHook);
    emptyInputMs.push(await firstInput(page, server.url + 'empty.html'));
    await context.close();

    context = await browser.newContext({ viewport: { width: 844, height: 390 } });
    page = await context.newPage();
    gameInputMs.push(await firstInput(page, server.url + 'quickfive.html'));
    await context.close();

    context = await browser.newContext({ viewport: { width: 844, height: 390 } });
    page = await context.newPage();
    await within(30000, 'the clearing page', page.goto(server.url + 'clear.html'));
    clearGpu.push(await gpuCost(browser, 3));
    await context.close();

    context = await browser.newContext({ viewport: { width: 844, height: 390 } });
    const game = await openGame(context, server.url, { seed: 1, script: 'name.txt', trace: 1 });
    await game.until((g) => g.texts('Greeting').at(-1) === 'Welcome Ann', 60000, 'the menu greeting Ann');
    menuGpu.push(await gpuCost(browser, 3));
    await context.close();
  }

  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const all = (xs) => xs.map((x) => x.toFixed(0)).join(' ');
  console.log(`\nload to the first WebGL draw, median of ${runs} (each in a new browser profile, from ${server.url}):`);
  console.log(`  an empty WebGL page  ${median(emptyMs).toFixed(0)} ms   (all: ${emptyMs.map((x) => x.toFixed(0)).join(' ')})`);
  console.log(`  the game             ${median(gameMs).toFixed(0)} ms   (all: ${gameMs.map((x) => x.toFixed(0)).join(' ')})`);
  console.log(`  fetched by the page after its HTML (as web/serve.py sends it: its .br, or its .gz to a browser that takes no brotli): ${mb(median(bytes))}`);
  console.log(`\nload to the first press taken, median of ${runs} (a press at the page's corner every few ms):`);
  console.log(`  an empty page        ${median(emptyInputMs).toFixed(0)} ms   (all: ${all(emptyInputMs)})`);
  console.log(`  the game             ${median(gameInputMs).toFixed(0)} ms   (all: ${all(gameInputMs)})`);
  console.log(`\nthe GPU process's CPU time, ms a second over 3 s, median of ${runs}:`);
  console.log(`  a page clearing its canvas every frame  ${median(clearGpu).toFixed(0)}   (all: ${all(clearGpu)})`);
  console.log(`  the game at its menu                    ${median(menuGpu).toFixed(0)}   (all: ${all(menuGpu)})`);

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
