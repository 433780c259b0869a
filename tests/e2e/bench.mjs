// The command round trip figure alone: app_version from the page through the
// test host, median of 1,000 calls after 100 to warm up.
import { figureLine, roundTrips, startBrowser, startHost } from './harness.mjs';

const host = await startHost(process.env.QUILLORY_TESTHOST);
const browser = await startBrowser(host);
try {
  const { page } = await browser.openWindow('main');
  await roundTrips(page, 100);
  console.log(figureLine(await roundTrips(page, 1000), 1000));
} finally {
  await browser.close();
  await host.stop();
}
