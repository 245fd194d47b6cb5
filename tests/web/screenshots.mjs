// The page's pictures for the README: the start screen, and the show running (the
// linked double sphere, seed 7). Usage: node tests/web/screenshots.mjs OUT_DIR (after make web).
import path from 'node:path';
import {openShow} from './harness.mjs';

const out = process.argv[2] || 'docs';
const show = await openShow('?seed=7&from=196000', {width: 1280, height: 720});
try {
  const {page, until} = show;
  await until(() => window.zorvane.state === 'ready');
  await page.screenshot({path: path.join(out, 'web_start.png')});
  await page.mouse.click(5, 5);
  await until(() => window.zorvane.musicMs >= 197000);
  await page.screenshot({path: path.join(out, 'web_show.png')});
} finally {
  await show.shutdown();
}
