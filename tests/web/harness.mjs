// Shared harness of the page tests: starts tessavine-page-server (the real processor and editor
// behind the page) and Debian's chromium through playwright-core, each private to the test.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));

/** The page server binary: $TESSAVINE_PAGE_SERVER, or the one of the build folder. */
export function pageServerPath() {
  return process.env.TESSAVINE_PAGE_SERVER
    ?? path.join(here, '..', '..', 'build', 'tools', 'tessavine-page-server', 'tessavine-page-server');
}

/**
 * Starts the page server and waits for its SERVING line. Its standard error is passed on; with
 * captureStderr it is also kept, for stderr() to return.
 * @param {{holdNotes?: number[], port?: number, diagnostics?: string, posts?: number[], env?: object, captureStderr?: boolean}} options
 * @returns {Promise<{url: string, origin: string, process: import('node:child_process').ChildProcess, stop: () => Promise<void>, stderr: () => string}>}
 */
export async function startPageServer(options = {}) {
  const args = [];
  if (options.port !== undefined) args.push('--port', String(options.port));
  if (options.holdNotes?.length) args.push('--hold-notes', options.holdNotes.join(','));
  if (options.diagnostics) args.push('--diagnostics', options.diagnostics);
  if (options.posts?.length) args.push('--posts', options.posts.join(','));

  const home = mkdtempSync(path.join(tmpdir(), 'tessavine-page-home-'));
  const child = spawn(pageServerPath(), args, {
    env: { ...process.env, HOME: home, ...options.env },
    stdio: ['pipe', 'pipe', options.captureStderr ? 'pipe' : 'inherit'],
  });
  let stderrText = '';
  child.stderr?.setEncoding('utf8').on('data', (text) => { stderrText += text; process.stderr.write(text); });

  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the page server did not start')), 30000);
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`the page server exited with ${code}`)));
    createInterface({ input: child.stdout }).on('line', (line) => {
      const match = /^SERVING (http:\/\/127\.0\.0\.1:\d+\/\S*)$/.exec(line);
      if (match) { clearTimeout(timer); resolve(match[1]); }
    });
  });

  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    }
    rmSync(home, { recursive: true, force: true });
  };

  return { url, origin: new URL(url).origin, process: child, stop, stderr: () => stderrText };
}

/**
 * Launches headless chromium with a fresh profile.
 * @returns {Promise<{context: import('playwright-core').BrowserContext, stop: () => Promise<void>}>}
 */
export async function launchBrowser() {
  const profile = mkdtempSync(path.join(tmpdir(), 'tessavine-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.TESSAVINE_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const stop = async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { context, stop };
}

/**
 * The page served by a fresh page server in a fresh browser; console errors are collected.
 * @param {{holdNotes?: number[], env?: object, captureStderr?: boolean}} options
 */
export async function openEditorPage(options = {}) {
  const server = await startPageServer(options);
  let browser;
  try {
    browser = await launchBrowser();
    const page = await browser.context.newPage();
    const consoleErrors = [];
    page.on('console', (message) => { if (message.type() === 'error') consoleErrors.push(message.text()); });
    page.on('pageerror', (error) => consoleErrors.push(String(error)));
    await page.goto(server.url, { waitUntil: 'load' });
    const close = async () => { await browser.stop(); await server.stop(); };
    return { server, browser, page, consoleErrors, close };
  } catch (error) {
    if (browser) await browser.stop();
    await server.stop();
    throw error;
  }
}
