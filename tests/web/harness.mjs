// What the browser tests share: the page served from loopback, a headless Chromium, the game's console
// trace, and the desktop programs (the headless game, the room server) run beside it. Every wait is bounded
// and says what it waited for; every process started here is stopped by its id.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, symlinkSync, writeFileSync, rmSync, readFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const webBuild = resolve(process.env.QF_WEB_BUILD || join(root, 'build-web'));
export const desktopBuild = resolve(process.env.QF_BUILD || join(root, 'build'));
export const chromiumPath = process.env.QF_CHROMIUM || '/usr/bin/chromium';

// The game's view; the page letterboxes it into the canvas. A match on a screen taller than wide is laid
// out on the upright one.
export const view = { width: 1280, height: 720 };
export const uprightView = { width: 720, height: 1280 };

const children = new Set();
process.on('exit', () => {
  for (const child of children) child.kill('SIGKILL');
});

// Resolves with `promise`, or rejects after `ms` saying it waited for `what` (a text, or a function that
// tells it at that moment).
export function within(ms, what, promise) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => {
      reject(new Error(`timed out after ${ms / 1000} s waiting for ${typeof what === 'function' ? what() : what}`));
    }, ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Resolves with the first value of `check()` that is not undefined, asked every 50 ms; rejects with what
// `check` throws, or after `ms` as `within` does. It stops asking either way.
export function poll(ms, what, check) {
  let timer;
  const found = new Promise((done, fail) => {
    const look = () => {
      try {
        const value = check();
        if (value !== undefined) return done(value);
      } catch (e) {
        return fail(e);
      }
      timer = setTimeout(look, 50);
    };
    look();
  });
  return within(ms, what, found).finally(() => clearTimeout(timer));
}

// A process stopped by its id when the test ends (`stop`), with its output kept for failure messages.
export function start(command, args, { cwd, env } = {}) {
  const child = spawn(command, args, { cwd, env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  children.add(child);
  const proc = { child, stdout: '', stderr: '', exitCode: undefined };
  child.stdout.on('data', (d) => (proc.stdout += d));
  child.stderr.on('data', (d) => (proc.stderr += d));
  proc.exited = new Promise((done) => {
    child.on('error', (e) => {
      proc.stderr += String(e);
      proc.exitCode = -1;
      children.delete(child);
      done(-1);
    });
    child.on('exit', (code, signal) => {
      proc.exitCode = code ?? (signal ? -1 : 0);
      children.delete(child);
      done(proc.exitCode);
    });
  });
  // Waits for `pattern` in the output and returns its first group.
  proc.waitFor = (pattern, ms, what) =>
    poll(
      ms,
      () => `${what} (${command} wrote: ${proc.stderr.slice(-400)}${proc.stdout.slice(-400)})`,
      () => {
        const m = (proc.stdout + proc.stderr).match(pattern);
        if (m) return m[1];
        if (proc.exitCode !== undefined) throw new Error(`${command} ended (${proc.exitCode}) before ${what}`);
      },
    );
  proc.stop = async () => {
    if (proc.exitCode !== undefined) return proc.exitCode;
    child.kill('SIGTERM');
    const killer = setTimeout(() => child.kill('SIGKILL'), 3000);
    await proc.exited;
    clearTimeout(killer);
    return proc.exitCode;
  };
  return proc;
}

// A folder to serve: the web build's files (linked, not copied) and the test's own files beside them.
export function site(files = {}) {
  if (!existsSync(join(webBuild, 'quickfive.html')))
    throw new Error(`no web build in ${webBuild}: run scripts/web-build.sh (or set QF_WEB_BUILD)`);
  const dir = mkdtempSync(join(tmpdir(), 'qf-site-'));
  for (const name of readdirSync(webBuild)) symlinkSync(join(webBuild, name), join(dir, name));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(dir, name), text);
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// The page's server (web/serve.py: the precompressed files) on a free loopback port, the way the guide serves it.
export async function serve(dir) {
  const server = start('python3', ['-u', join(root, 'web/serve.py'), '--bind', '127.0.0.1', '--directory', dir, '0']);
  const port = await server.waitFor(/port (\d+)/, 10000, 'the static server to listen');
  return { url: `http://127.0.0.1:${port}/`, stop: server.stop };
}

// Headless Chromium drawing WebGL in software.
export function launch() {
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const started = chromium.launch({ executablePath: chromiumPath, headless: true, args, timeout: 30000 });
  return within(35000, `Chromium to start from ${chromiumPath}`, started);
}

// Marks the first WebGL draw call of the page, the end of its first drawn frame's work, in
// window.__firstDraw (milliseconds since the navigation began).
export const firstDrawHook = () => {
  for (const gl of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
    if (!gl) continue;
    for (const name of ['drawArrays', 'drawElements']) {
      const draw = gl.prototype[name];
      gl.prototype[name] = function (...args) {
        if (window.__firstDraw === undefined) window.__firstDraw = performance.now();
        return draw.apply(this, args);
      };
    }
  }
};

// The game's page with its address parameters, collecting the console: `trace` holds the trace lines
// (JSON objects, as the page passes them on), `exit` the status of the run once it ended.
export async function openGame(context, baseUrl, params = {}) {
  const page = await context.newPage();
  await page.addInitScript(firstDrawHook);
  const game = { page, trace: [], console: [], exit: undefined, errors: [] };
  page.on('console', (msg) => {
    const text = msg.text();
    game.console.push(text);
    const exit = text.match(/^quickfive: exit (\d+)$/);
    if (exit) game.exit = Number(exit[1]);
    else if (text.startsWith('{"')) game.trace.push(text);
  });
  page.on('pageerror', (e) => game.errors.push(String(e)));
  game.goto = async (p = params) => {
    game.trace.length = 0;
    game.exit = undefined;
    game.url = baseUrl + 'quickfive.html' + query(p);
    await within(30000, `the page ${game.url} to load`, page.goto(game.url));
  };
  game.lines = (kind) => game.trace.map((l) => JSON.parse(l)).filter((j) => !kind || j.kind === kind);
  game.texts = (object) => game.lines('text').filter((j) => j.object === object).map((j) => j.text);
  // Waits until `predicate(game)` holds, polling; the message names `what` and the last console lines.
  game.until = (predicate, ms, what) =>
    poll(
      ms,
      () => `${what}; last console lines:\n  ${game.console.slice(-8).join('\n  ')}\npage errors: ${game.errors}`,
      () => (predicate(game) ? true : undefined),
    );
  game.ended = (ms) => game.until((g) => g.exit !== undefined, ms, 'the run to end ("quickfive: exit N")');
  game.firstDraw = async (ms) => {
    await within(
      ms,
      'the first WebGL draw call (the first frame)',
      page.waitForFunction(() => window.__firstDraw !== undefined, null, { timeout: 0, polling: 50 }),
    );
    return page.evaluate(() => window.__firstDraw);
  };
  await game.goto(params);
  return game;
}

function query(params) {
  const entries = Object.entries(params).filter(([, v]) => v !== undefined);
  if (!entries.length) return '';
  return '?' + entries.map(([k, v]) => `${encodeURIComponent(k)}=${encodeURIComponent(v)}`).join('&');
}

// The page coordinates of a point of the game's view (1280x720 unless told), letterboxed into the canvas.
export async function toPage(page, x, y, v = view) {
  const box = await page.locator('canvas').first().boundingBox();
  const scale = Math.min(box.width / v.width, box.height / v.height);
  const left = box.x + (box.width - v.width * scale) / 2;
  const top = box.y + (box.height - v.height * scale) / 2;
  return { x: left + x * scale, y: top + y * scale };
}

// The headless desktop game: its trace lines on standard output.
export async function desktopTrace(args, ms) {
  const dir = mkdtempSync(join(tmpdir(), 'qf-desktop-'));
  try {
    const command = ['--headless', '--profile', join(dir, 'p.sqlite'), ...args, '--trace', '-'];
    const game = start(join(desktopBuild, 'quickfive'), command, {
      cwd: dir,
      env: { XDG_DATA_HOME: dir },
    });
    const code = await within(ms, 'the headless desktop game to end', game.exited).finally(game.stop);
    if (code !== 0) throw new Error(`the headless desktop game ended with ${code}: ${game.stderr}`);
    return game.stdout.split('\n').filter((l) => l.length);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export const read = (path) => readFileSync(path, 'utf8');

// How many distinct colours a screenshot of the page holds (decoded by the page itself, at most `cap`): a
// canvas that drew nothing has one.
export async function colours(page, cap = 1000) {
  const png = (await page.screenshot()).toString('base64');
  return page.evaluate(
    async ([data, limit]) => {
      const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + data)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext('2d');
      ctx.drawImage(bitmap, 0, 0);
      const px = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
      const seen = new Set();
      for (let i = 0; i < px.length && seen.size < limit; i += 4)
        seen.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
      return seen.size;
    },
    [png, cap],
  );
}

// What a test file opens in its `before` and closes in its `after`: a folder (`makeFolder()`, with a
// `remove`) served on loopback, and a browser.
export function servedBrowser(makeFolder) {
  const held = {};
  held.open = async () => {
    held.files = makeFolder();
    held.server = await serve(held.files.dir);
    held.url = held.server.url;
    held.browser = await launch();
  };
  held.close = async () => {
    await held.browser?.close();
    await held.server?.stop();
    held.files?.remove();
  };
  return held;
}
