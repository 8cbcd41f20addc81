// What the page's Content Security Policy lets out: a server at another origin that counts the
// requests reaching it, and a page that tries to reach it in every common way.
import { createServer } from "node:http";
import { createHash } from "node:crypto";

/** A server on another port of this machine (another origin) that counts what reaches it. */
export async function startElsewhere() {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { "Content-Type": "text/plain", "Access-Control-Allow-Origin": "*" });
    res.end("reached");
  });
  server.on("upgrade", (req, socket) => { requests.push(req.url); socket.destroy(); });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, requests,
           close: () => new Promise((r) => { server.closeAllConnections?.(); server.close(r); }) };
}

/** Records the page's policy violations in window.__violations from the first script on. */
export async function watchViolations(page) {
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) =>
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
}

export const violations = (page) => page.evaluate(() => window.__violations.slice());

const ATTEMPTS = ["fetch", "img", "stylesheet", "script", "websocket", "beacon"];

/**
 * Has the page try to reach `origin` by fetch, image, style sheet, script, web socket and beacon.
 * Waits up to the deadline until each was either refused by the policy or has had its chance.
 * @returns {Promise<{violations: string[], fetchFailed: boolean}>}
 */
export function tryToLeave(page, origin) {
  return page.evaluate(async ({ origin, attempts }) => {
    const before = window.__violations.length;
    const settled = [];
    const fetched = fetch(`${origin}/fetch`).then(() => false, () => true);
    settled.push(fetched);
    const loaded = (element) => new Promise((resolve) => { element.onload = () => resolve("loaded"); element.onerror = () => resolve("error"); });
    const img = new Image();
    settled.push(loaded(img));
    img.src = `${origin}/img.png`;
    const link = document.createElement("link");
    link.rel = "stylesheet";
    settled.push(loaded(link));
    link.href = `${origin}/style.css`;
    document.head.append(link);
    const script = document.createElement("script");
    settled.push(loaded(script));
    script.src = `${origin}/script.js`;
    document.head.append(script);
    try {
      const socket = new WebSocket(origin.replace("http:", "ws:") + "/socket");
      settled.push(new Promise((resolve) => { socket.onerror = resolve; socket.onclose = resolve; }));
    } catch {
      // Refused before it starts.
    }
    try { navigator.sendBeacon(`${origin}/beacon`, "x"); } catch { /* refused */ }
    await Promise.race([Promise.all(settled), new Promise((r) => setTimeout(r, 20000))]);
    const end = Date.now() + 20000;
    while (window.__violations.length - before < attempts.length && Date.now() < end)
      await new Promise((r) => setTimeout(r, 20));
    return { violations: window.__violations.slice(before), fetchFailed: await fetched };
  }, { origin, attempts: ATTEMPTS });
}

/**
 * The page's policy, and the SHA-256 sources of its inline script and style (the texts between
 * the tags) that the policy must name.
 */
export function policyOf(html) {
  const policy = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(html)?.[1] ?? null;
  // Browsers hash the text as parsed, with line ends made LF.
  const digest = (text) => `'sha256-${createHash("sha256").update(text.replace(/\r\n?/g, "\n"), "utf8").digest("base64")}'`;
  const script = digest(/<script type="module">([\s\S]*?)<\/script>/.exec(html)[1]);
  const style = digest(/<style>([\s\S]*?)<\/style>/.exec(html)[1]);
  return { policy, script, style };
}
