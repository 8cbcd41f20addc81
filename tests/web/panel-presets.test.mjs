// The preset bar, browser and save dialog against a stand-in preset manager: list order and
// badges, categories, load, rename and delete through the browser's own dialogs, save with its
// limits and keys, previous and next, names shown as text, and the tuning panel after a load.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser } from "./mock-harness.mjs";
import { openPanelPage, byTestId, calls, expectText, assertNoPageErrors, settle } from "./panel-harness.mjs";

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

const HOSTILE = "<img src=x onerror=window.__pwned=1>";
const open = () => openPanelPage(browser.context, server.url);
const itemNames = (page) => page.locator('[data-testid="preset-item-name"]').allTextContents();
async function openBrowser(page) {
  await byTestId(page, "preset-name").click();
  await page.waitForSelector('[data-testid="preset-browser"].open');
}
const item = (page, name) => page.locator('[data-testid="preset-item"]').filter({
  has: page.locator('[data-testid="preset-item-name"]', { hasText: name }) }).first();

test("the list keeps the native's order; factory presets carry F, only user presets rename and delete", async () => {
  const page = await open();
  await openBrowser(page);
  assert.deepEqual(await itemNames(page), ["Glass Cathedral", "Slow Horizon", "Warm Strings", "My Drone", HOSTILE, "Odd One"]);
  const rows = await page.$$eval('[data-testid="preset-item"]', (items) => items.map((i) => [
    !!i.querySelector('[data-testid="preset-item-factory"]'), !!i.querySelector('[data-testid="preset-item-rename"]'),
    !!i.querySelector('[data-testid="preset-item-delete"]')]));
  assert.deepEqual(rows, [[true, false, false], [true, false, false], [true, false, false],
                          [false, true, true], [false, true, true], [false, true, true]]);
  assert.equal(await page.locator('[data-testid="preset-item-factory"]').first().getAttribute("title"), "Factory preset");
  // The hostile name is text: no element was made from it and its handler never ran.
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await page.locator('[data-testid="preset-list"] img').count(), 0);
  assertNoPageErrors(page);
});

test("categories filter exactly; 'All' shows everything; the choice survives closing", async () => {
  const page = await open();
  await openBrowser(page);
  await byTestId(page, "preset-category-Drones").click();
  assert.deepEqual(await itemNames(page), ["My Drone"]);
  await byTestId(page, "preset-category-Experimental").click();
  assert.deepEqual(await itemNames(page), [HOSTILE]);
  await byTestId(page, "preset-category-Classic Pads").click();
  assert.deepEqual(await itemNames(page), ["Warm Strings"]);
  await page.evaluate(() => { window.__mock.presets.list = window.__mock.presets.list.filter((p) => p.category !== "Cinematic"); });
  await byTestId(page, "preset-browser-close").click();
  await byTestId(page, "preset-name").click();
  await page.waitForSelector('[data-testid="preset-browser"].open');
  assert.deepEqual(await itemNames(page), ["Warm Strings"]);
  await byTestId(page, "preset-category-Cinematic").click();
  await expectText(page, "preset-list-empty", "No presets in this category");
  await byTestId(page, "preset-category-All").click();
  assert.ok((await itemNames(page)).includes("Odd One"));   // its category is none of the five
  assert.equal(await page.locator(".browser-category.active").textContent(), "All");
});

test("a click loads the preset, shows its name, closes the browser and reloads the tuning panel", async () => {
  const page = await open();
  await openBrowser(page);
  await item(page, "Slow Horizon").click();
  await expectText(page, "preset-name", "Slow Horizon");
  assert.equal(await page.locator('[data-testid="preset-browser"].open').count(), 0);
  assert.deepEqual(await calls(page, "loadPreset"), [["Slow Horizon", 1]]);
  await expectText(page, "tp-scale-name", "19-EDO");
  await expectText(page, "tp-interval-count", "Intervals (19 notes)");
  await page.waitForFunction(() => document.querySelectorAll("[data-testid^='interval-'].interval").length === 19);

  await openBrowser(page);
  assert.equal(await page.locator(".browser-item.current [data-testid='preset-item-name']").textContent(), "Slow Horizon");
  await item(page, "My Drone").click();
  await expectText(page, "preset-name", "My Drone");
  assert.deepEqual((await calls(page, "loadPreset"))[1], ["My Drone", 0]);
  await expectText(page, "tp-interval-count", "Intervals (17 notes)");
});

test("rename and delete ask through the browser's dialogs and never load the item", async () => {
  const page = await open();
  const answers = [];
  page.on("dialog", async (dialog) => {
    const next = answers.shift();
    answers.seen = (answers.seen || []).concat([[dialog.type(), dialog.message(), dialog.defaultValue()]]);
    if (next === null) await dialog.dismiss(); else if (next === true) await dialog.accept(); else await dialog.accept(next);
  });
  await openBrowser(page);
  const renameOf = async (name, answer) => {
    answers.push(answer);
    await item(page, name).hover();
    await item(page, name).locator('[data-testid="preset-item-rename"]').click();
    await settle(page, 50);
  };
  await renameOf("My Drone", null);        // cancelled
  await renameOf("My Drone", "My Drone");  // same name
  await renameOf("My Drone", "");          // empty
  assert.deepEqual(await calls(page, "renamePreset"), []);
  assert.deepEqual(answers.seen[0], ["prompt", "Rename preset:", "My Drone"]);

  // Renaming the preset the bar shows moves the bar along.
  await page.evaluate(() => { window.__mock.presets.current = "My Drone"; });
  await item(page, "My Drone").click();
  await expectText(page, "preset-name", "My Drone");
  await openBrowser(page);
  await renameOf("My Drone", "Deep Drone");
  await page.waitForFunction(() => window.__mock.calls("renamePreset").length > 0);
  assert.deepEqual(await calls(page, "renamePreset"), [["My Drone", "Deep Drone"]]);
  await expectText(page, "preset-name", "Deep Drone");
  await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="preset-item-name"]')]
    .some((e) => e.textContent === "Deep Drone")).catch(() => {});
  assert.ok((await itemNames(page)).includes("Deep Drone"));

  // Delete: dismissed sends nothing; confirmed deletes and reloads; the bar keeps its text.
  answers.push(null);
  await item(page, "Deep Drone").hover();
  await item(page, "Deep Drone").locator('[data-testid="preset-item-delete"]').click();
  await settle(page, 50);
  assert.deepEqual(await calls(page, "deletePreset"), []);
  answers.push(true);
  await item(page, "Deep Drone").hover();
  await item(page, "Deep Drone").locator('[data-testid="preset-item-delete"]').click();
  await page.waitForFunction(() => window.__mock.calls("deletePreset").length === 1);
  assert.deepEqual(answers.seen[answers.seen.length - 1].slice(0, 2), ["confirm", 'Delete preset "Deep Drone"?']);
  await page.waitForFunction(() => ![...document.querySelectorAll('[data-testid="preset-item-name"]')]
    .some((e) => e.textContent === "Deep Drone")).catch(() => {});
  assert.ok(!(await itemNames(page)).includes("Deep Drone"));
  await expectText(page, "preset-name", "Deep Drone");
  assert.equal((await calls(page, "loadPreset")).length, 1);   // only the deliberate load above
});

test("save dialog: prefilled, trimmed, 64 characters, Enter, Escape, Cancel and backdrop", async () => {
  const page = await open();
  const dialogOpen = () => page.locator('[data-testid="preset-save-dialog"].open').count();
  await byTestId(page, "preset-save").click();
  assert.equal(await dialogOpen(), 1);
  const input = byTestId(page, "preset-save-name");
  assert.equal(await input.inputValue(), "Init");
  assert.equal(await input.getAttribute("placeholder"), "Preset name...");
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), "preset-save-name");

  await input.fill("   ");
  await input.press("Enter");
  assert.equal(await dialogOpen(), 1);
  assert.deepEqual(await calls(page, "savePreset"), []);

  await input.fill("");
  await input.pressSequentially("x".repeat(70));
  assert.equal((await input.inputValue()).length, 64);

  await input.fill("  Night Pad  ");
  await byTestId(page, "preset-save-category").selectOption("Drones");
  await input.press("Enter");
  await expectText(page, "preset-name", "Night Pad");
  assert.equal(await dialogOpen(), 0);
  assert.deepEqual(await calls(page, "savePreset"), [["Night Pad", "Drones"]]);

  // Escape, Cancel and the backdrop close without saving; the category choice stays.
  for (const close of [() => input.press("Escape"), () => byTestId(page, "preset-save-cancel").click(),
                       () => page.mouse.click(30, 480)]) {
    await byTestId(page, "preset-save").click();
    assert.equal(await dialogOpen(), 1);
    assert.equal(await byTestId(page, "preset-save-category").inputValue(), "Drones");
    await input.fill("Not Saved");
    await close();
    assert.equal(await dialogOpen(), 0);
  }
  assert.equal((await calls(page, "savePreset")).length, 1);

  // A false answer keeps the dialog open.
  await page.evaluate(() => { window.__mock.control.failEverything = true; });
  await byTestId(page, "preset-save").click();
  await byTestId(page, "preset-save-confirm").click();
  await settle(page, 50);
  assert.equal(await dialogOpen(), 1);
  await expectText(page, "preset-name", "Night Pad");
});

// Saves the manager refuses: the name typed (none: the loaded factory preset's, as proposed), what
// the stand-in manager does, and what the dialog then says.
const REFUSED_SAVES = [
  { typed: null, says: '"Glass Cathedral" is the name of a factory preset. Choose another name.' },
  { typed: "Pads/Night", says: '"Pads/Night" could not be saved. Try another name, or check that the preset folder can be written to.' },
  { typed: "Night Pad", failing: true,
    says: '"Night Pad" could not be saved. Try another name, or check that the preset folder can be written to.' },
];

test("a refused save says why in the dialog, which keeps the name to change; Escape closes it wherever the focus is", async () => {
  const page = await open();
  const dialogOpen = () => page.locator('[data-testid="preset-save-dialog"].open').count();
  const input = byTestId(page, "preset-save-name");
  await openBrowser(page);
  await item(page, "Glass Cathedral").click();
  await expectText(page, "preset-name", "Glass Cathedral");
  const usersBefore = await page.evaluate(() => window.__mock.presets.list.filter((p) => !p.isFactory).length);

  for (const { typed, failing, says } of REFUSED_SAVES) {
    await page.evaluate((f) => { window.__mock.control.failEverything = f; }, !!failing);
    await byTestId(page, "preset-save").click();
    if (typed) await input.fill(typed);
    else assert.equal(await input.inputValue(), "Glass Cathedral");
    await byTestId(page, "preset-save-confirm").click();
    await expectText(page, "preset-save-message", says);
    assert.equal(await dialogOpen(), 1, says);
    // The name is ready to be typed over.
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), "preset-save-name");
    assert.equal(await input.evaluate((e) => e.selectionStart === 0 && e.selectionEnd === e.value.length), true);
    await byTestId(page, "preset-save-cancel").click();
  }
  await page.evaluate(() => { window.__mock.control.failEverything = false; });
  assert.equal(await page.evaluate(() => window.__mock.presets.list.filter((p) => !p.isFactory).length), usersBefore);
  await expectText(page, "preset-name", "Glass Cathedral");

  // Escape closes the dialog from each of its controls and from its own ground.
  for (const focus of [() => byTestId(page, "preset-save-confirm").focus(), () => byTestId(page, "preset-save-cancel").focus(),
                       () => byTestId(page, "preset-save-category").focus(), () => page.locator(".save-title").click(),
                       () => input.focus()]) {
    await byTestId(page, "preset-save").click();
    await focus();
    await page.keyboard.press("Escape");
    assert.equal(await dialogOpen(), 0);
  }

  // A new message only for a new refusal: typing clears it, another name saves.
  await byTestId(page, "preset-save").click();
  assert.equal(await byTestId(page, "preset-save-message").textContent(), "");
  await byTestId(page, "preset-save-confirm").click();
  await expectText(page, "preset-save-message", REFUSED_SAVES[0].says);
  await input.pressSequentially(" Night");
  assert.equal(await byTestId(page, "preset-save-message").textContent(), "");
  await input.press("Enter");
  await expectText(page, "preset-name", "Night");
  assert.equal(await dialogOpen(), 0);
  assertNoPageErrors(page, ["[Presets] Failed to load list:"]);
});

test("previous and next step through the list; an empty answer keeps the name; the panel follows", async () => {
  const page = await open();
  await byTestId(page, "preset-next").click();
  await expectText(page, "preset-name", "Glass Cathedral");
  await byTestId(page, "preset-next").click();
  await expectText(page, "preset-name", "Slow Horizon");
  await expectText(page, "tp-scale-name", "19-EDO");
  await byTestId(page, "preset-prev").click();
  await expectText(page, "preset-name", "Glass Cathedral");
  await expectText(page, "tp-scale-name", "12-TET Standard");
  await page.evaluate(() => { window.__mock.control.failEverything = true; });
  await byTestId(page, "preset-next").click();
  await settle(page, 50);
  await expectText(page, "preset-name", "Glass Cathedral");
  for (const [id, title] of [["preset-prev", "Previous preset"], ["preset-next", "Next preset"],
                             ["preset-name", "Click to browse presets"], ["preset-save", "Save current settings as preset"]])
    assert.equal(await byTestId(page, id).getAttribute("title"), title);
});

test("the bar starts from the manager's current name, shown as text", async () => {
  const page = await openPanelPage(browser.context, server.url, {
    before: () => { window.__mock.presets.current = "<b>Bold</b> & co"; },
  });
  await expectText(page, "preset-name", "<b>Bold</b> & co");
  assert.equal(await page.locator('[data-testid="preset-name"] b').count(), 0);
});
