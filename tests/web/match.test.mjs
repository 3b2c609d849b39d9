// The scripted demo match in the browser: the same trace as the headless desktop game for the same seed and
// script, and the coins it earns kept by the browser across loads of the page.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { root, read, site, serve, launch, openGame, desktopTrace } from './harness.mjs';

const seed = 1;
const script = read(join(root, 'scripts/demo-match.txt'));
const quitSoon = '1 quit\n';
// The demo match's first three rounds.
const firstRounds = script.replace(/^85 quit$/m, '19 quit');
const isStore = (line) => line.includes('"kind":"store"');
// Both traces of the last run, kept to compare by hand when they differ.
const outDir = join(root, 'build-web-tests', 'match');
mkdirSync(outDir, { recursive: true });

// The page's trace is the desktop's, line for line but for the saves, which come in the same order no
// earlier than the desktop's; both are written to `dir` to compare by hand.
function sameTrace(browserLines, desktopLines, dir) {
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'browser.jsonl'), browserLines.join('\n') + '\n');
  writeFileSync(join(dir, 'desktop.jsonl'), desktopLines.join('\n') + '\n');
  const where = `(both traces are in ${dir})`;
  // Everything but the saves, line for line.
  const [got, exp] = [browserLines, desktopLines].map((lines) => lines.filter((l) => !isStore(l)));
  const at = exp.findIndex((line, i) => got[i] !== line);
  const both = `the browser wrote\n  ${got[at]}\nthe desktop wrote\n  ${exp[at]}\n${where}`;
  assert.equal(at, -1, `line ${at + 1} but saves: ${both}`);
  assert.equal(got.length, exp.length, `as many lines but saves ${where}`);
  // The same saves in the same order, each traced once the browser's storage has it: no earlier than on the
  // desktop, whose file takes it at once.
  const [gotSaves, expSaves] = [browserLines, desktopLines].map((lines) => lines.filter(isStore).map((l) => JSON.parse(l)));
  const what = ({ t, f, ...rest }) => JSON.stringify(rest);
  assert.deepEqual(gotSaves.map(what), expSaves.map(what), `the same saves ${where}`);
  for (const [i, j] of gotSaves.entries())
    assert.ok(j.f >= expSaves[i].f, `${what(j)} traced at frame ${j.f}, before ${expSaves[i].f}`);
}

describe('the demo match in the browser', () => {
  let files, server, browser, context, game;
  before(async () => {
    files = site({ 'match.txt': script, 'quit.txt': quitSoon, 'rounds.txt': firstRounds });
    server = await serve(files.dir);
    browser = await launch();
    context = await browser.newContext({ viewport: { width: 844, height: 390 } });
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
    files?.remove();
  });

  it('plays to its end with the trace of the headless desktop run', { timeout: 240000 }, async () => {
    const expected = desktopTrace(['--seed', String(seed), '--script', join(root, 'scripts/demo-match.txt')], 120000);
    expected.catch(() => {}); // awaited below, after the browser's run
    game = await openGame(context, server.url, { seed, script: 'match.txt', trace: 1 });
    await game.ended(200000);
    assert.equal(game.exit, 0, 'the run ends normally');
    assert.deepEqual(game.errors, [], 'no uncaught error on the page');
    const want = await expected;
    assert.ok(want.length > 400, `the desktop trace has the whole match (${want.length} lines)`);
    sameTrace(game.trace, want, outDir);
  });

  // Laid out upright the match is the same match: its rounds, answers and scores are the desktop's.
  it('plays upright on a phone (390x844) with the trace of the headless desktop run', { timeout: 120000 }, async () => {
    assert.notEqual(firstRounds, script, 'the script ends early');
    const expected = desktopTrace(['--seed', String(seed), '--script', join(files.dir, 'rounds.txt')], 60000);
    expected.catch(() => {});
    const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    try {
      const upright = await openGame(phone, server.url, { seed, script: 'rounds.txt', trace: 1 });
      await upright.ended(60000);
      assert.equal(upright.exit, 0, 'the run ends normally');
      assert.deepEqual(upright.errors, [], 'no uncaught error on the page');
      assert.equal(await upright.page.getByText(/turn your phone/i).isVisible(), false, 'no cover over the match');
      const want = await expected;
      assert.ok(want.filter((l) => l.includes('Point to')).length >= 3, 'three rounds played');
      sameTrace(upright.trace, want, join(outDir, 'upright'));
    } finally {
      await phone.close();
    }
  });

  const kept = 'keeps the coins it earned across a reload and in a new tab; another profile has none';
  it(kept, { timeout: 60000 }, async () => {
    assert.ok(game?.exit === 0, 'the match before has run');
    const paid = game.lines('store').filter((j) => j.key === 'MyCoins');
    assert.equal(paid.length, 1, 'the match pays once');
    const coins = String(paid[0].int);
    assert.notEqual(coins, '0');

    const menuCoins = async (g) => {
      await g.ended(30000);
      assert.equal(g.exit, 0);
      return g.texts('MenuCoins').at(-1);
    };
    await game.goto({ seed, script: 'quit.txt', trace: 1 });
    assert.equal(await menuCoins(game), coins, 'after a reload');
    const asked = game.lines('active').some((j) => j.object === 'NamePanel' && j.value);
    assert.ok(asked, 'the match was played without a name: it is asked for again');

    await game.page.close();
    const tab = await openGame(context, server.url, { seed, script: 'quit.txt', trace: 1 });
    assert.equal(await menuCoins(tab), coins, 'in a tab opened after the first was closed');

    const stranger = await browser.newContext();
    const fresh = await openGame(stranger, server.url, { seed, script: 'quit.txt', trace: 1 });
    assert.equal(await menuCoins(fresh), '0', 'another browser profile starts with none');
    await stranger.close();
  });
});
