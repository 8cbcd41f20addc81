// The page's Content Security Policy, with the page files served as they are: the page loads
// and runs under it with no violation, and nothing the page does reaches another origin.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { startServer, launchBrowser, mockScript, waitForValues, webRoot } from "./mock-harness.mjs";
import { startElsewhere, watchViolations, violations, tryToLeave, policyOf } from "./policy-probe.mjs";

let server, browser, elsewhere;
before(async () => { server = await startServer(); browser = await launchBrowser(); elsewhere = await startElsewhere(); });
after(async () => { await elsewhere?.close(); await browser?.close(); await server?.close(); });

test("the policy keeps requests at the page's origin and names the inline script and style by their hashes", () => {
  const { policy, script, style } = policyOf(readFileSync(path.join(webRoot, "index.html"), "utf8"));
  assert.ok(policy, "index.html has a policy");
  const directives = Object.fromEntries(policy.split(";").map((d) => d.trim().split(/\s+/)).map(([name, ...values]) => [name, values]));
  assert.deepEqual(directives["default-src"], ["'self'"]);
  assert.deepEqual(directives["script-src"], ["'self'", script], "script-src names the inline script's current hash");
  assert.deepEqual(directives["style-src"], ["'self'", style], "style-src names the inline style's current hash");
  assert.ok(!policy.includes("unsafe"), policy);
});

test("the page runs under its policy, and nothing it tries reaches another origin", async () => {
  const live = await browser.context.newPage();
  await watchViolations(live);
  await live.addInitScript({ path: mockScript });
  await live.goto(server.url);
  await live.waitForSelector("body[data-ready='true']");
  await waitForValues(live);
  await live.click('[data-testid="tab-tuning"]');
  await live.waitForSelector('[data-testid="tp-circle"]');
  assert.deepEqual(await violations(live), [], "no violation while the page loads and runs");
  assert.ok(await live.evaluate(() => getComputedStyle(document.querySelector(".tp-root")).display === "grid"),
            "the panel's style sheet applies");

  const left = await tryToLeave(live, elsewhere.origin);
  assert.ok(left.fetchFailed, "fetch to another origin fails");
  assert.ok(left.violations.length >= 5, left.violations.join(", "));
  assert.deepEqual(elsewhere.requests, [], "no request reached the other origin");
  await live.close();
});
