// Serves the page files and opens them in Debian's chromium with the stand-in backend of
// mock-backend.js. The frontend module's two files come from resources/web/js/juce when the
// repository has them, otherwise from the pinned npm package of the same scripts.
import { createServer } from "node:http";
import { readFile, mkdtemp, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const webRoot = path.resolve(here, "../../resources/web");
const frontendPackage = path.join(here, "node_modules/juce-framework-frontend-mirror");

const MIME = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
               ".jpg": "image/jpeg", ".png": "image/png" };

function resolveFile(urlPath) {
  const clean = urlPath === "/" ? "/index.html" : urlPath;
  const file = path.resolve(webRoot, "." + clean);
  if (!file.startsWith(webRoot + path.sep)) return null;
  if (existsSync(file)) return file;
  if (clean.startsWith("/js/juce/")) {
    const fallback = path.join(frontendPackage, path.basename(clean));
    if (existsSync(fallback)) return fallback;
  }
  return null;
}

export async function startServer() {
  const server = createServer(async (req, res) => {
    const file = resolveFile(decodeURIComponent(new URL(req.url, "http://x").pathname));
    if (!file) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { "Content-Type": MIME[path.extname(file)] || "application/octet-stream" });
    res.end(await readFile(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

export async function launchBrowser() {
  const profile = await mkdtemp(path.join(tmpdir(), "tessavine-page-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport: { width: 800, height: 500 },
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  return { context, close: async () => { await context.close(); await rm(profile, { recursive: true, force: true }); } };
}

export const mockScript = path.join(here, "mock-backend.js");

/** Opens the page with the stand-in backend and waits until every control shows its value. */
export async function openPage(context, url, { backend = true } = {}) {
  const page = await context.newPage();
  page.consoleMessages = [];
  page.on("console", (m) => page.consoleMessages.push(`${m.type()}: ${m.text()}`));
  page.on("pageerror", (e) => page.consoleMessages.push(`pageerror: ${e.message}`));
  if (backend) await page.addInitScript({ path: mockScript });
  await page.goto(url);
  await page.waitForSelector("body[data-ready='true']");
  if (backend) await waitForValues(page);
  return page;
}

/** Waits until all knob texts are filled and the menus follow their relays. */
export async function waitForValues(page) {
  await page.waitForFunction(() =>
    [...document.querySelectorAll("[data-testid^='knob-value-']")].every((e) => e.textContent.length > 0)
    && window.__mock && document.querySelectorAll("[data-testid^='interval-'].interval").length > 0);
  // One more turn of the event loop so that the last relay answers are drawn.
  await page.evaluate(() => new Promise((r) => setTimeout(r, 20)));
}
