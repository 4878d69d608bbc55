// Headless Chromium for the scripts that drive the page (the browser test
// and the Chromium benchmarks): a profile of its own, removed again on
// close, no background traffic, and no sandbox when run as root (Chromium
// will not start there with it).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import puppeteer from 'puppeteer-core';

// The browser named by "--chromium PATH", else $CHROMIUM, else /usr/bin/chromium.
export function chromiumPath(argv = process.argv) {
  const at = argv.indexOf('--chromium');
  return at > 0 ? argv[at + 1] : process.env.CHROMIUM || '/usr/bin/chromium';
}

// Starts Chromium; `args` are added to the common flags, `options` to
// puppeteer's launch options. Returns { browser, close() }; close ends
// the browser and removes its profile.
export async function launchChromium(executablePath, { args = [], ...options } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'zentrik-chromium-'));
  const flags = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--no-first-run', '--disable-gpu', '--disable-quic', ...args];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const removeProfile = () => rmSync(profile, { recursive: true, force: true });
  let browser;
  try {
    browser = await puppeteer.launch({ executablePath, headless: true, args: flags, userDataDir: profile, ...options });
  } catch (error) {
    removeProfile();
    throw error;
  }
  return {
    browser,
    async close() {
      try {
        await browser.close();
      } finally {
        removeProfile();
      }
    },
  };
}
