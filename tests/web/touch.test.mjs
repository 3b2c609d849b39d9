// Touch on screens of every common shape: a finger lands on the view where the mouse would, with bars at
// its sides or none, on each figure of the table and on the buttons of a player's way round the screens;
// a match held upright is laid out upright and plays on, turned either way, and one is reached from the
// upright menu by touch; and a match the player cannot see (the page hidden) waits for them, as the screens
// with no upright layout wait behind the cover.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { site, serve, launch, openGame, toPage, desktopTrace, uprightView } from './harness.mjs';

// Phones and a tablet held sideways, in CSS pixels, at their usual pixel densities.
const shapes = [
  ['16:9', { width: 640, height: 360 }, 3],
  ['19.5:9', { width: 844, height: 390 }, 3],
  ['20:9', { width: 800, height: 360 }, 3],
  ['4:3', { width: 1024, height: 768 }, 2],
];

// In the view's 1280x720 pixels: the table's five places from the left (a figure's body), and the buttons.
const places = [437, 538, 640, 741, 843].map((x) => ({ x, y: 270 }));
const at = {
  nameOk: [640, 430],
  practice: [640, 498],
  play: [640, 600],
  pause: [1220, 40],
  resume: [640, 350],
  pauseHome: [640, 430],
  openAvatar: [215, 520],
  openShop: [215, 585],
  back: [80, 40],
};
// The same upright, in the view's 720x1280 pixels.
const uprightPlaces = [84, 222, 360, 498, 636].map((x) => ({ x, y: 515 }));
const uprightAt = {
  nameOk: [360, 475],
  practice: [360, 543],
  play: [360, 645],
  pause: [660, 44],
  resume: [360, 630],
  pauseHome: [360, 710],
};
// The avatar's rows: the first and the last option of the top and the bottom row.
const options = [
  ['Body', 0, [580, 170]],
  ['Body', 5, [1000, 170]],
  ['Kit', 5, [1000, 560]],
  ['Kit', 0, [580, 560]],
];
const figureNames = new Set(['Whale', 'Fox', 'Duck', 'Crow', 'Plum']);

// The name is typed by the script (the page has no text input of its own to touch); all else is touched.
const nameScript = '0.2 type NameField Ann\n';
// The same practice run on the desktop, the figure at each place picked by its key: card k, place k.
const desktopScript =
  nameScript + '0.3 click NameConfirm\n0.5 click Practice\n0.6 click Play\n' +
  [1, 2, 3, 4, 5].map((k) => `${2.1 + 3 * k} key ${k}\n`).join('') + '18 quit\n';

// The figure each pick went to: the first figure animated after each card.
function picks(lines) {
  const out = [];
  let open = false;
  for (const j of lines) {
    if (j.kind === 'event' && j.name === 'NewCard') open = true;
    else if (open && j.kind === 'anim' && figureNames.has(j.object)) {
      out.push(j.object);
      open = false;
    }
  }
  return out;
}

// A finger on a point of the view, wherever the letterbox puts it on the page.
async function touchAt(page, [x, y], v) {
  const p = await toPage(page, x, y, v);
  await page.touchscreen.tap(p.x, p.y);
}
const count = (g, pred) => g.lines().filter(pred).length;
const scenes = (g, name) => count(g, (j) => j.kind === 'scene' && j.name === name);
const shown = (g, object, value) => count(g, (j) => j.kind === 'active' && j.object === object && j.value === value);

describe('touch', () => {
  let files, server, browser, expected;
  before(async () => {
    files = site({
      'name.txt': nameScript,
      'play.txt': nameScript + '0.3 click NameConfirm\n0.5 click Play\n',
      'desktop.txt': desktopScript,
    });
    server = await serve(files.dir);
    browser = await launch();
    const script = `${files.dir}/desktop.txt`;
    expected = picks((await desktopTrace(['--seed', '1', '--script', script], 60000)).map((l) => JSON.parse(l)));
    assert.equal(expected.length, 5, 'the desktop picked a figure at each place');
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
    files?.remove();
  });

  for (const [shape, viewport, deviceScaleFactor] of shapes) {
    it(`lands on every figure and button at ${shape} (${viewport.width}x${viewport.height})`, { timeout: 120000 }, async () => {
      const context = await browser.newContext({ viewport, deviceScaleFactor, isMobile: true, hasTouch: true });
      try {
        const game = await openGame(context, server.url, { seed: 1, script: 'name.txt', trace: 1 });
        const touch = (point) => touchAt(game.page, point);
        const touchUntil = async (point, what, predicate, ms = 10000) => {
          await touch(point);
          await game.until(predicate, ms, `${what} after a touch at ${point} (${shape})`);
        };
        await game.until((g) => g.texts('NameField').at(-1) === 'Ann', 30000, 'the script to type the name');
        await touchUntil(at.nameOk, 'OK to greet Ann', (g) => g.texts('Greeting').at(-1) === 'Welcome Ann');
        await touch(at.practice);
        await touchUntil(at.play, 'Play to start practice', (g) => shown(g, 'TheGame', true) > 0);

        // One card per place, from the left: practice takes any pick and deals the next card.
        for (let k = 1; k <= 5; ++k) {
          await game.until((g) => count(g, (j) => j.kind === 'event' && j.name === 'NewCard') >= k, 20000, `card ${k}`);
          await game.page.waitForTimeout(200);
          await touchUntil([places[k - 1].x, places[k - 1].y], `a pick at place ${k}`, (g) => picks(g.lines()).length >= k);
        }
        assert.deepEqual(picks(game.lines()), expected, 'each place touched is the figure the desktop keyed there');

        await touchUntil(at.pause, 'Pause', (g) => shown(g, 'PausePanel', true) === 1);
        await touchUntil(at.resume, 'Resume', (g) => shown(g, 'PausePanel', false) === 1);
        await touchUntil(at.pause, 'Pause again', (g) => shown(g, 'PausePanel', true) === 2);
        await touchUntil(at.pauseHome, 'the pause panel\'s way home', (g) => scenes(g, 'Main') === 2);

        await touchUntil(at.openAvatar, 'the avatar screen', (g) => scenes(g, 'Avatar') === 1);
        for (const [key, index, point] of options) {
          const before = count(game, (j) => j.kind === 'store' && j.key === key);
          await touchUntil(point, `${key}${index}`, (g) => {
            const stored = g.lines('store').filter((j) => j.key === key);
            return stored.length > before && stored.at(-1).int === index;
          });
        }
        await touchUntil(at.back, 'the avatar screen\'s Back', (g) => scenes(g, 'Main') === 3);
        await touchUntil(at.openShop, 'the shop', (g) => scenes(g, 'Shop') === 1);
        await touchUntil(at.back, 'the shop\'s Back', (g) => scenes(g, 'Main') === 4);
        assert.deepEqual(game.errors, []);
      } finally {
        await context.close();
      }
    });
  }

  // One match turned upright and back: it plays on each way round without a pause, is touched where it is
  // drawn upright, and waits when hidden.
  it('plays a match on when the phone turns upright and back, and pauses it when the page is hidden', { timeout: 90000 }, async () => {
    const phone = shapes[1][1];
    const upright = { width: phone.height, height: phone.width };
    const context = await browser.newContext({ viewport: phone, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    try {
      const game = await openGame(context, server.url, { seed: 1, script: 'play.txt', trace: 1 });
      const cards = (g) => g.lines('card').length;
      const scales = (g) => g.lines('timescale').map((j) => j.value);
      const turn = game.page.getByText(/turn your phone/i);
      await game.until((g) => cards(g) === 1, 30000, 'the first card');

      await game.page.setViewportSize(upright);
      await game.until((g) => cards(g) === 2, 15000, 'the match to go on upright to its second card');
      assert.equal(await turn.isVisible(), false, 'no cover over the match held upright');
      assert.deepEqual(scales(game).filter((v) => v === 0), [], 'no pause on turning');
      await touchAt(game.page, uprightAt.pause, uprightView);
      await game.until((g) => shown(g, 'PausePanel', true) === 1, 10000, 'the upright Pause');
      await touchAt(game.page, uprightAt.resume, uprightView);
      await game.until((g) => shown(g, 'PausePanel', false) === 1, 10000, 'the upright Resume');

      await game.page.setViewportSize(phone);
      await game.until((g) => cards(g) === 4, 15000, 'the match to go on sideways again');
      assert.equal(game.texts('ScreenText').filter((t) => t.startsWith('Point to')).length, 3, 'every round counted');

      // Another tab, the phone locked: the page is hidden.
      await game.page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await game.until((g) => scales(g).at(-1) === 0, 5000, 'the hidden page to pause');
      await game.page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await touchAt(game.page, at.resume);
      await game.until((g) => scales(g).at(-1) === 1, 10000, 'Resume to go on');
      assert.deepEqual(game.errors, []);
    } finally {
      await context.close();
    }
  });

  // Held upright from the start (390x844): a player's way from the menu into practice by touch alone, the
  // menu and the table laid out upright with no cover; each touch picks the figure the desktop keyed at that
  // place, and the way home brings back the upright menu.
  it('plays practice upright by touch from the menu', { timeout: 90000 }, async () => {
    const phone = { width: 390, height: 844 };
    const context = await browser.newContext({ viewport: phone, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    try {
      const game = await openGame(context, server.url, { seed: 1, script: 'name.txt', trace: 1 });
      const turn = game.page.getByText(/turn your phone/i);
      const touchUntil = async (point, what, predicate) => {
        await touchAt(game.page, point, uprightView);
        await game.until(predicate, 10000, `${what} after an upright touch at ${point}`);
      };
      await game.until((g) => g.texts('NameField').at(-1) === 'Ann', 30000, 'the script to type the name');
      assert.equal(await turn.isVisible(), false, 'no cover over the menu held upright');
      await touchUntil(uprightAt.nameOk, 'OK to greet Ann', (g) => g.texts('Greeting').at(-1) === 'Welcome Ann');
      await touchAt(game.page, uprightAt.practice, uprightView);
      await touchUntil(uprightAt.play, 'Play to start practice', (g) => shown(g, 'TheGame', true) > 0);
      for (let k = 1; k <= 5; ++k) {
        await game.until((g) => count(g, (j) => j.kind === 'event' && j.name === 'NewCard') >= k, 20000, `card ${k}`);
        await game.page.waitForTimeout(200);
        await touchUntil([uprightPlaces[k - 1].x, uprightPlaces[k - 1].y], `a pick at upright place ${k}`,
          (g) => picks(g.lines()).length >= k);
      }
      assert.deepEqual(picks(game.lines()), expected, 'each place touched upright is the figure the desktop keyed there');
      await touchAt(game.page, uprightAt.pause, uprightView);
      await game.until((g) => shown(g, 'PausePanel', true) === 1, 10000, 'the upright Pause');
      await touchAt(game.page, uprightAt.pauseHome, uprightView);
      await game.until((g) => scenes(g, 'Main') === 2, 10000, 'the way home');
      assert.equal(await turn.isVisible(), false, 'no cover over the menu it came back to');
      assert.deepEqual(game.errors, []);
    } finally {
      await context.close();
    }
  });
});
