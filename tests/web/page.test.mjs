// The page itself: it draws, a touch on a button does what a click does, and a phone is not asked to turn.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { site, serve, launch, openGame, colours, toPage } from './harness.mjs';

// A phone's screen in CSS pixels, held both ways.
const phone = { width: 844, height: 390 };
const upright = { width: phone.height, height: phone.width };

describe('the page', () => {
  let files, server, browser;
  before(async () => {
    // menu.txt types the name, and the test presses OK and then Play itself; shop.txt goes on alone.
    files = site({
      'menu.txt': '0.2 type NameField Ann\n60 quit\n',
      'shop.txt': '0.2 type NameField Ann\n0.3 click NameConfirm\n1 click OpenShop\n60 quit\n',
    });
    server = await serve(files.dir);
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
    files?.remove();
  });

  it('loads and draws its first frame', { timeout: 60000 }, async () => {
    const context = await browser.newContext({ viewport: phone });
    try {
      const game = await openGame(context, server.url);
      const at = await game.firstDraw(30000);
      assert.ok(at > 0);
      const box = await game.page.locator('canvas').first().boundingBox();
      const fills = box && box.width >= phone.width - 1 && box.height >= phone.height - 1;
      assert.ok(fills, `the canvas fills the page: ${JSON.stringify(box)}`);
      // The menu, not a blank canvas.
      await game.page.waitForTimeout(1000);
      const n = await colours(game.page);
      assert.ok(n > 20, `the screen shows the menu (${n} colours)`);
      assert.deepEqual(game.errors, []);
    } finally {
      await context.close();
    }
  });

  // Every screen has an upright layout: held either way and turned, the menu and the shop (opened by the
  // script) show no cover.
  for (const [how, viewport, turned] of [
    ['held upright', upright, phone],
    ['held sideways', phone, upright],
  ]) {
    it(`does not ask a phone ${how} to be turned`, { timeout: 60000 }, async () => {
      const context = await browser.newContext({ viewport, isMobile: true, hasTouch: true });
      try {
        const game = await openGame(context, server.url, { seed: 1, script: 'shop.txt', trace: 1 });
        await game.firstDraw(30000);
        const turn = game.page.getByText(/turn your phone/i);
        // Told after the first frame: the cover may show until then.
        await turn.waitFor({ state: 'hidden', timeout: 5000 });
        await game.until((g) => g.lines('scene').some((j) => j.name === 'Shop'), 30000, 'the shop');
        assert.equal(await turn.isVisible(), false, 'no cover over the shop');
        await game.page.setViewportSize(turned);
        await game.page.waitForTimeout(500);
        assert.equal(await turn.isVisible(), false, 'no cover once turned');
        assert.deepEqual(game.errors, []);
      } finally {
        await context.close();
      }
    });
  }

  // The OK of the name prompt, then Play, pressed at their places on the screen.
  for (const [how, press] of [
    ['a mouse click', (page, p) => page.mouse.click(p.x, p.y)],
    ['a touch tap', (page, p) => page.touchscreen.tap(p.x, p.y)],
  ]) {
    it(`${how} presses the menu's buttons`, { timeout: 60000 }, async () => {
      const context = await browser.newContext({ viewport: phone, hasTouch: true, isMobile: how.includes('touch') });
      try {
        const game = await openGame(context, server.url, { seed: 1, script: 'menu.txt', trace: 1 });
        await game.until((g) => g.texts('NameField').at(-1) === 'Ann', 30000, 'the script to type the name');
        await press(game.page, await toPage(game.page, 640, 430));
        const closed = (g) => g.lines('active').some((j) => j.object === 'NamePanel' && j.value === false);
        await game.until((g) => g.texts('Greeting').at(-1) === 'Welcome Ann' && closed(g), 10000, 'OK to greet Ann');
        await press(game.page, await toPage(game.page, 640, 600));
        await game.until(
          (g) => g.lines('active').some((j) => j.object === 'TheGame' && j.value === true),
          10000,
          'Play to start a match',
        );
        assert.equal(game.texts('ScreenText').at(-1), 'Ready?');
      } finally {
        await context.close();
      }
    });
  }
});
