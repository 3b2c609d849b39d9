// Where the page's time goes until its first frame (not a test): a CPU profile of one load, from the start
// of the navigation to the first WebGL draw, its functions by self time. Run it on the build that keeps the
// functions' names (scripts/web-build.sh --names):
//   QF_WEB_BUILD=build-web-names node tests/web/startup-profile.mjs [TOP]
import { site, serve, launch, within, firstDrawHook } from './harness.mjs';

const top = Number(process.argv[2] || 25);
const files = site();
const server = await serve(files.dir);
const browser = await launch();
try {
  const context = await browser.newContext({ viewport: { width: 844, height: 390 } });
  const page = await context.newPage();
  await page.addInitScript(firstDrawHook);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  await within(30000, 'the page to load', page.goto(server.url + 'quickfive.html'));
  await within(
    30000,
    'the first WebGL draw',
    page.waitForFunction(() => window.__firstDraw !== undefined, null, { timeout: 0, polling: 10 }),
  );
  const firstDraw = await page.evaluate(() => window.__firstDraw);
  const { profile } = await cdp.send('Profiler.stop');

  // Self time per function (name and file), from the samples and the time between them.
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  profile.samples.forEach((id, i) => {
    const { functionName, url } = nodes.get(id).callFrame;
    const key = `${functionName || '(anonymous)'}  ${url.split('/').pop()}`;
    self.set(key, (self.get(key) || 0) + (profile.timeDeltas[i] || 0) / 1000);
  });
  const total = [...self.values()].reduce((a, b) => a + b, 0);
  const byFile = new Map();
  for (const [key, ms] of self) {
    const file = key.split('  ')[1] || '(browser)';
    byFile.set(file, (byFile.get(file) || 0) + ms);
  }
  console.log(`first WebGL draw at ${firstDraw.toFixed(0)} ms after the navigation began; profiled ${total.toFixed(0)} ms`);
  console.log('\nby file:');
  for (const [file, ms] of [...byFile].sort((a, b) => b[1] - a[1]))
    console.log(`  ${ms.toFixed(1).padStart(8)} ms  ${file}`);
  console.log(`\nthe ${top} functions with the most self time:`);
  for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, top))
    console.log(`  ${ms.toFixed(1).padStart(8)} ms  ${key}`);
  await context.close();
} finally {
  await browser.close();
  await server.stop();
  files.remove();
}
