// Cross-play: a game in the browser (over WebSocket) and a headless desktop game (over ENet) meet in one
// room of one quickfive-server and play a duel to its end, both showing the same result.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { desktopBuild, site, serve, launch, openGame, start, within } from './harness.mjs';

// As a player would: to the duel, Play, an answer 0.6 s (browser) or 0.9 s (desktop) after each card.
const duel = (reaction) =>
  `0.5 click Duel\n1 click Play\non NewCard +${reaction} tap-answer\non IsGameOver*1 +3 quit\n`;

// The last text each object showed, from trace lines.
function lastTexts(lines) {
  const texts = {};
  for (const j of lines) if (j.kind === 'text') texts[j.object] = j.text;
  return texts;
}

describe('a duel between the browser and the desktop', () => {
  let files, web, browser, roomServer, desktop, dir;
  before(async () => {
    files = site({ 'duel.txt': duel(0.6) });
    web = await serve(files.dir);
    browser = await launch();
    roomServer = start(join(desktopBuild, 'quickfive-server'), ['--port', '0', '--ws', '127.0.0.1:0']);
    dir = mkdtempSync(join(tmpdir(), 'qf-duel-'));
  });
  after(async () => {
    await desktop?.stop();
    await browser?.close();
    await roomServer?.stop();
    await web?.stop();
    files?.remove();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it('ends with one result on both', { timeout: 240000 }, async () => {
    const enetLine = /event=listening address=127\.0\.0\.1:(\d+) transport=enet/;
    const enet = await roomServer.waitFor(enetLine, 10000, 'the ENet listener');
    const wsLine = /event=listening transport=ws address=127\.0\.0\.1:(\d+)/;
    const ws = await roomServer.waitFor(wsLine, 10000, 'the WebSocket listener');

    // The browser makes the room; the desktop game finds it.
    const context = await browser.newContext({ viewport: { width: 844, height: 390 } });
    const server = `ws://127.0.0.1:${ws}`;
    const page = await openGame(context, web.url, { seed: 7, script: 'duel.txt', trace: 1, realtime: 1, server });
    await page.until((g) => g.lines('room').some((j) => j.what === 'joined'), 30000, 'the browser to join a room');
    writeFileSync(join(dir, 'duel.txt'), duel(0.9));
    desktop = start(
      join(desktopBuild, 'quickfive'),
      ['--headless', '--realtime', '--seed', '7', '--profile', join(dir, 'p.sqlite'), '--script', join(dir, 'duel.txt'),
        '--trace', '-', '--server', `127.0.0.1:${enet}`, '--until', '120'],
      { cwd: dir, env: { XDG_DATA_HOME: dir } },
    );
    assert.equal(await within(150000, 'the desktop game to end its duel', desktop.exited), 0, desktop.stderr);
    await page.ended(20000);
    assert.equal(page.exit, 0);

    const traces = {
      browser: page.lines(),
      desktop: desktop.stdout.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l)),
    };
    for (const [who, lines] of Object.entries(traces)) {
      const texts = lines.filter((j) => j.kind === 'text');
      assert.ok(texts.some((j) => j.object === 'PlayerCount' && j.text === '2/2'), `${who}: two in the room`);
      const screen = texts.filter((j) => j.object === 'ScreenText').map((j) => j.text);
      const rounds = screen.filter((t) => t.startsWith('Point to ') || t === 'No points').length;
      assert.equal(rounds, 10, `${who}: ten rounds`);
      const result = screen.at(-1);
      assert.ok(result === 'Tie!' || result.endsWith(' is the Champion!'), `${who}: ${result}`);
    }
    const [b, d] = [lastTexts(traces.browser), lastTexts(traces.desktop)];
    assert.equal(b.ScreenText, d.ScreenText, 'the same result');
    // A score that never moved was never written: it is 0.
    const scores = (t) => [t.Score1 ?? '0', t.Score2 ?? '0'];
    assert.deepEqual(scores(b), scores(d), 'the same scores');
    assert.equal(Number(scores(b)[0]) + Number(scores(b)[1]), 10, 'a point a round');
  });
});
