// Loads a page written by photo-scorer-client --html in headless Chromium and
// prints what a reader of it sees, as JSON: the photos in page order, whether each
// thumbnail decoded, the failures, the links, and any dialog a script opened. Also
// saves a screenshot.
//
// Usage: node contact_sheet_browser.js PAGE.html SCREENSHOT.png
// puppeteer-core comes from NODE_PATH (scripts/setup --tests installs it); the
// browser is Debian's /usr/bin/chromium. Nothing is fetched.
"use strict";
const puppeteer = require("puppeteer-core");
const url = require("url");

async function main() {
  const [page_file, screenshot] = process.argv.slice(2);
  const args = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-extensions"];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args,
  });
  try {
    const page = await browser.newPage();
    const dialogs = [];
    page.on("dialog", async (dialog) => {
      dialogs.push(dialog.message());
      await dialog.dismiss();
    });
    const requests = [];
    page.on("request", (request) => requests.push(request.url()));
    await page.setViewport({ width: 1100, height: 760 });
    await page.goto(url.pathToFileURL(page_file).href, { waitUntil: "load" });
    const seen = await page.evaluate(async () => {
      const images = Array.from(document.images);
      await Promise.all(images.map((img) => img.decode().catch(() => null)));
      return {
        summary: document.querySelector(".summary").textContent,
        photos: Array.from(document.querySelectorAll(".photo")).map((li) => ({
          score: parseFloat(li.dataset.score),
          group: li.dataset.group === undefined ? null : parseInt(li.dataset.group, 10),
          best: li.dataset.best === "true",
          path: li.querySelector(".path").textContent,
          href: li.querySelector("a").href,
          alt: li.querySelector("img") ? li.querySelector("img").alt : null,
          naturalWidth: li.querySelector("img") ? li.querySelector("img").naturalWidth : 0,
          linkFocusable: li.querySelector("a").tabIndex >= 0,
        })),
        failures: Array.from(document.querySelectorAll(".failure")).map((li) => li.textContent),
        lastSectionIsFailures:
          document.querySelector("main").lastElementChild.classList.contains("failures"),
        imageCount: images.length,
        scriptCount: document.scripts.length,
      };
    });
    await page.screenshot({ path: screenshot });
    // The first link takes the keyboard's focus on Tab.
    await page.keyboard.press("Tab");
    seen.focused = await page.evaluate(() => document.activeElement.tagName);
    seen.dialogs = dialogs;
    seen.requests = requests;
    process.stdout.write(JSON.stringify(seen));
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  process.stderr.write(String(error && error.stack ? error.stack : error) + "\n");
  process.exit(1);
});
