// Opens the editor page with the stand-in backend plus the tuning, preset and frame natives of
// panel-mock.js, from a clean session, and waits until the tuning panel has drawn its state.
import path from "node:path";
import { fileURLToPath } from "node:url";
import assert from "node:assert/strict";
import { mockScript, waitForValues } from "./mock-harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const panelMockScript = path.join(here, "panel-mock.js");

/** `ahead` runs before the stand-in backend starts, `before` after it, both before the page's scripts;
    `clock` puts the page's timers on the test's clock. */
export async function openPanelPage(context, url, { ahead, before, clock = false } = {}) {
  const page = await context.newPage();
  if (clock) await page.clock.install();
  page.consoleMessages = [];
  page.on("console", (m) => page.consoleMessages.push(`${m.type()}: ${m.text()}`));
  page.on("pageerror", (e) => page.consoleMessages.push(`pageerror: ${e.message}`));
  if (ahead) await page.addInitScript(ahead);
  await page.addInitScript({ path: mockScript });
  await page.addInitScript({ path: panelMockScript });
  if (before) await page.addInitScript(before);
  await page.goto(url);
  await page.evaluate(() => sessionStorage.clear());
  await page.reload();
  await page.waitForSelector("body[data-ready='true']");
  await waitForValues(page);
  await page.waitForFunction(() => document.querySelector('[data-testid="tp-interval-count"]')?.textContent.length > 0);
  return page;
}

export const byTestId = (page, id) => page.locator(`[data-testid="${id}"]`);
export const textOf = (page, id) => byTestId(page, id).first().textContent();
export const calls = (page, name) => page.evaluate((n) => window.__mock.calls(n).map((c) => c.args), name);

/** Waits until the element's text equals the expected one, then asserts it (clear failure text). */
export async function expectText(page, id, expected, message) {
  await page.waitForFunction(([t, e]) => document.querySelector(`[data-testid="${t}"]`)?.textContent === e,
                             [id, expected], { timeout: 30000 }).catch(() => {});
  assert.equal(await textOf(page, id), expected, message || id);
}

/** No script errors on the page (console errors of expected failures are passed as allowed). */
export function assertNoPageErrors(page, allowed = []) {
  const bad = page.consoleMessages.filter((m) =>
    (m.startsWith("pageerror") || m.startsWith("error")) && !m.includes("404") && !allowed.some((a) => m.includes(a)));
  assert.deepEqual(bad, []);
}

export const settle = (page, ms = 30) => page.evaluate((t) => new Promise((r) => setTimeout(r, t)), ms);
