// The name typed in the page's own text box, as a phone's keyboard types it, and asked for again at the
// next load until one is given.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { site, servedBrowser, openGame, within } from './harness.mjs';

const phone = { width: 844, height: 390 };
const touchPhone = { viewport: phone, isMobile: true, hasTouch: true };

describe('the name', () => {
  const served = servedBrowser(site);
  before(served.open);
  after(served.close);

  const box = (game) => game.page.locator('#textbox');
  const greeted = (name) => (g) => g.texts('Greeting').at(-1) === `Welcome ${name}`;
  // Touched as a finger does: the box takes the focus, so a phone opens its keyboard.
  async function touch(game) {
    const at = await box(game).boundingBox();
    assert.ok(at, 'the text box is on the screen');
    await game.page.touchscreen.tap(at.x + at.width / 2, at.y + at.height / 2);
    assert.ok(await game.page.evaluate(() => document.activeElement?.id === 'textbox'), 'the touched box has the focus');
  }

  it('is typed in the text box over the field, refused when empty and filtered', { timeout: 90000 }, async () => {
    const context = await served.browser.newContext(touchPhone);
    try {
      const game = await openGame(context, served.url, { trace: 1 });
      await within(30000, 'the text box over the name field', box(game).waitFor({ state: 'visible', timeout: 0 }));
      // Where the field is drawn: the middle of the view, a little above its centre.
      const at = await box(game).boundingBox();
      assert.ok(Math.abs(at.x + at.width / 2 - phone.width / 2) < 2, `the box is centred: ${JSON.stringify(at)}`);
      assert.ok(at.y > 100 && at.y + at.height < phone.height / 2 + 40, `the box is where the field is: ${JSON.stringify(at)}`);
      await touch(game);

      // OK on nothing says why it does nothing.
      await game.page.keyboard.press('Enter');
      await game.until((g) => g.texts('NamePrompt').at(-1) === 'Type a name first.', 10000, 'the empty name refused');
      assert.ok(await box(game).isVisible());

      // A prohibited word empties the field, and the box with it.
      await game.page.keyboard.type('Bobo');
      await game.until((g) => g.lines('log').some((j) => j.text === 'Palabra prohibida encontrada: Bobo'), 10000, 'the filter');
      await game.page.waitForFunction(() => document.getElementById('textbox').value === '', null, { timeout: 5000 });

      // The field's limit holds in the box too; Return confirms.
      await game.page.keyboard.type('Annabelle');
      await game.until((g) => g.texts('NameField').at(-1) === 'Annabel', 10000, 'the name cut to 7 letters');
      await game.page.keyboard.press('Enter');
      await game.until(greeted('Annabel'), 10000, 'the name confirmed');
      await box(game).waitFor({ state: 'hidden', timeout: 5000 });
      // Each key typed once: the game's own keys do not type what the box has typed.
      const typed = game.texts('NameField');
      for (const text of typed.slice(typed.lastIndexOf('') + 1)) assert.ok('Annabel'.startsWith(text), `typed ${typed}`);
      assert.deepEqual(game.errors, []);
    } finally {
      await context.close();
    }
  });

  it('is asked for at each load until one is given', { timeout: 90000 }, async () => {
    const context = await served.browser.newContext(touchPhone);
    try {
      const game = await openGame(context, served.url, { trace: 1 });
      await within(30000, 'the first prompt', box(game).waitFor({ state: 'visible', timeout: 0 }));
      await game.goto();  // left without a name
      await within(30000, 'the prompt again', box(game).waitFor({ state: 'visible', timeout: 0 }));
      await touch(game);
      await game.page.keyboard.type('Lia');
      await game.page.keyboard.press('Enter');
      const kept = (g) => g.lines('store').some((j) => j.key === 'PlayerName' && j.text === 'Lia');
      await game.until(kept, 10000, 'the name kept in the browser');
      await game.goto();
      await game.until(greeted('Lia'), 30000, 'the greeting by the kept name');
      await game.page.waitForTimeout(500);
      assert.equal(await box(game).isVisible(), false, 'no prompt once a name is kept');
    } finally {
      await context.close();
    }
  });
});
