// The engines the page's test and benchmark drive it in.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

import { adresse_de_la_page, dossier, exiger, moteur, options, origine, RESEAU, requete_vue, verifier } from "./commun.mjs";

//
// Each engine's driver opens the page (`ouvrir`: a window of a size, a
// browser that asks for a language, and, where the driver can (null where
// not), a script of the test's to run before the page's own, `avant`, or
// forced colours, `couleurs_forcees`, or a dark theme, `sombre`; by default the page under test, or
// another page's address, `adresse`) and gives what the table needs of it:
// evaluate (a function and its argument, run in the page, its result back),
// injecter (a script's text, run in the page), donner_fichier (a path, or
// several, to the file field, or to the field of another selector), cliquer (a selector),
// recharger (the page loaded again), erreurs_d_installation (what keeps the
// page from being installed as an app, as the browser judges it; null where
// the driver cannot tell),
// tabulation (the Tab key), choix_au_clavier (the Space key on the focused file field, and a path given to the file
// chooser it opens; false where the driver cannot see a chooser),
// choisir_un_dossier (a folder's path given to the file field, where the
// driver can: WebKit's; elsewhere absent), capture
// (a screenshot) and fermer. Where the driver sees the page's requests and
// errors, each is checked as it comes.

// What `essayer` resolves to, once it succeeds, three tries at most;
// `apres_un_echec` gets each failure but the last. For what a browser now
// and then fails to do at all, never for a check.
export async function en_trois_essais(essayer, apres_un_echec = () => {}) {
  for (let essai = 1; ; ++essai) {
    try {
      return await essayer();
    } catch (erreur) {
      if (essai === 3) throw erreur;
      await apres_un_echec(erreur);
    }
  }
}

// Space on the focused file field, and a path given to the chooser it
// opens (`choisir`). Once in a while, on a loaded machine, a Space opens no
// chooser in Chromium: it is pressed again, three times at most, so that
// only a field the keyboard cannot open fails.
function au_clavier(choisir) {
  return en_trois_essais(async () => {
    await choisir();
    return true;
  });
}

// Chromium: the system's, driven by playwright-core, with no flag that
// loosens what a file page may do; one browser, a page for each opening.
async function moteur_chromium() {
  const { chromium } = exiger("playwright-core");
  const navigateur = await chromium.launch({ executablePath: options.chromium, headless: true });
  return {
    async ouvrir({ largeur, hauteur, langue, avant, couleurs_forcees, sombre, adresse = adresse_de_la_page }) {
      const page = await navigateur.newPage({
        viewport: { width: largeur, height: hauteur },
        locale: langue,
        forcedColors: couleurs_forcees ? "active" : "none",
        colorScheme: sombre ? "dark" : "light",
      });
      page.on("pageerror", (erreur) => verifier(false, `the page threw: ${erreur.message}`));
      page.on("request", (requete) => requete_vue(requete.url()));
      if (avant) await page.addInitScript(avant);
      await page.goto(adresse);
      return {
        evaluate: (fonction, argument) => page.evaluate(fonction, argument),
        injecter: (source) => page.evaluate(source),
        donner_fichier: (chemin, selecteur = "#fichier") => page.setInputFiles(selecteur, chemin),
        recharger: () => page.reload(),
        // What keeps the page from being installed as an app, as Chromium's
        // own install button judges it; but for the driver's own windows,
        // which are private ones.
        async erreurs_d_installation() {
          const cdp = await page.context().newCDPSession(page);
          const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
          return installabilityErrors.map((e) => e.errorId).filter((id) => id !== "in-incognito");
        },
        cliquer: (selecteur) => page.click(selecteur),
        tabulation: () => page.keyboard.press("Tab"),
        choix_au_clavier: (chemin) =>
          au_clavier(async () => {
            const [choix] = await Promise.all([page.waitForEvent("filechooser", { timeout: 10000 }), page.keyboard.press("Space")]);
            await choix.setFiles(chemin);
          }),
        capture: (chemin) => page.screenshot({ path: chemin, fullPage: true }),
        fermer: () => page.close(),
      };
    },
    fermer: () => navigateur.close(),
  };
}

// Resolves as `promesse` does, or rejects once `ms` have passed.
export function dans_le_delai(promesse, ms, quoi) {
  let minuteur;
  const delai = new Promise((_, rejeter) => {
    minuteur = setTimeout(() => rejeter(Object.assign(new Error(`${quoi}: no answer in ${ms / 1000} s`), { sans_reponse: true })), ms);
  });
  return Promise.race([promesse, delai]).finally(() => clearTimeout(minuteur));
}

// Closes a tab that may no longer answer (`fermer` closes it), waiting 30 s
// at most.
export function fermer_sans_attendre(fermer) {
  return dans_le_delai(fermer(), 30000, "closing the tab").catch(() => {});
}

// Says that a tab which gave no answer (`erreur`) is replaced.
export function onglet_remplace(erreur) {
  console.log(`${moteur}: ${erreur.message}; the tab is closed and another opened`);
}

// Firefox: Debian's firefox-esr, driven by puppeteer-core over WebDriver
// BiDi; a browser for each language and for forced colours, as they are
// preferences (forced colours: the page's own never used), and a tab for
// each opening. A tab opened while the page's content process ends (its
// last tab just closed, after large pictures: one opening in some thirty)
// never ends its navigation, or stops answering soon after: each browser
// keeps a tab of the page's site open as long as it runs (`garde`), so
// that the process never ends between two tabs. Should a tab not open all
// the same, it is closed and another opened, three times at most, and the
// log says so; a page that does not open then fails. One that stops
// answering later is given up as the benchmark's round
// (manche_d_une_page) or the test's case it runs is.
function moteur_firefox() {
  const puppeteer = exiger("puppeteer-core");
  const navigateurs = new Map();
  // A blank document of the page's site: over HTTP, a name the server does
  // not have; from disk, a file of the test's own.
  const garde = path.join(dossier, "garde.html");
  fs.writeFileSync(garde, "");
  const adresse_de_la_garde = origine ? `${origine}/garde.html` : pathToFileURL(garde).href;
  return {
    async ouvrir({ largeur, hauteur, langue, avant, couleurs_forcees, sombre, adresse = adresse_de_la_page }) {
      const reglages = `${langue}${couleurs_forcees ? " forcees" : ""}${sombre ? " sombre" : ""}`;
      if (!navigateurs.has(reglages)) {
        const navigateur = await puppeteer.launch({
            browser: "firefox",
            executablePath: options.firefox,
            headless: true,
            protocol: "webDriverBiDi",
            // A tab that stops answering is given up after 90 s, not
            // puppeteer's 180: no call of the test's or the benchmark's
            // takes a tenth of that.
            protocolTimeout: 90000,
            extraPrefsFirefox: {
              "intl.accept_languages": langue,
              ...(couleurs_forcees ? { "browser.display.document_color_use": 2 } : {}),
              // The pages' theme: 0 dark, 1 light (not the system's, which a test machine has none of).
              "layout.css.prefers-color-scheme.content-override": sombre ? 0 : 1,
            },
          });
        await (await navigateur.newPage()).goto(adresse_de_la_garde);
        navigateurs.set(reglages, navigateur);
      }
      const ouvrir_un_onglet = async () => {
        const onglet = await navigateurs.get(reglages).newPage();
        // Firefox reports a request its policy refused as the page's error:
        // the test's own request is not one.
        onglet.on("pageerror", (erreur) => verifier(erreur.message.includes(RESEAU), `the page threw: ${erreur.message}`));
        onglet.on("request", (requete) => requete_vue(requete.url()));
        await onglet.setViewport({ width: largeur, height: hauteur });
        if (avant) await onglet.evaluateOnNewDocument(avant);
        try {
          await dans_le_delai(onglet.goto(adresse), 30000, "opening the page");
          await dans_le_delai(onglet.evaluate(() => document.readyState), 30000, "the opened page");
        } catch (erreur) {
          await fermer_sans_attendre(() => onglet.close());
          throw erreur;
        }
        return onglet;
      };
      const page = await en_trois_essais(ouvrir_un_onglet, onglet_remplace);
      return {
        evaluate: (fonction, argument) => page.evaluate(fonction, argument),
        injecter: (source) => page.evaluate(source),
        donner_fichier: async (chemin, selecteur = "#fichier") => (await page.$(selecteur)).uploadFile(...[chemin].flat()),
        recharger: () => page.reload(),
        erreurs_d_installation: async () => null,
        cliquer: (selecteur) => page.click(selecteur),
        tabulation: () => page.keyboard.press("Tab"),
        choix_au_clavier: (chemin) =>
          au_clavier(async () => {
            const [choix] = await Promise.all([page.waitForFileChooser({ timeout: 10000 }), page.keyboard.press("Space")]);
            await choix.accept([chemin]);
          }),
        capture: (chemin) => page.screenshot({ path: chemin, fullPage: true }),
        fermer: () => page.close(),
      };
    },
    async fermer() {
      for (const navigateur of navigateurs.values()) await navigateur.close();
    },
  };
}

// WebKitGTK: its MiniBrowser through WebKitWebDriver and selenium-webdriver,
// on the display xvfb-run gives; a driver and a session for each opening.
// Its language is the system's locale, which a test cannot choose without
// generating one: where the page comes in another than the one asked for,
// its own button switches it, as a user would. Its window is never narrower
// than MiniBrowser's toolbar (447 pixels here).
function moteur_webkit() {
  const { Builder, By, Key } = exiger("selenium-webdriver");
  let port = 4400 + ((process.pid * 7) % 500);
  return {
    async ouvrir({ largeur, hauteur, langue, avant, couleurs_forcees, sombre, adresse = adresse_de_la_page }) {
      // No script of the test's can run before the page's here, nor can
      // colours be forced. A dark theme is GTK's, which MiniBrowser's pages
      // follow.
      if (avant || couleurs_forcees) return null;
      port += 1;
      const theme = sombre ? { ...process.env, GTK_THEME: "Adwaita:dark" } : process.env;
      const pilote = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: "ignore", env: theme });
      const arreter = () => pilote.kill();
      process.on("exit", arreter);
      const serveur = `http://127.0.0.1:${port}`;
      let session = null;
      for (let essai = 0; essai < 100 && session === null; ++essai) {
        try {
          session = await new Builder()
            .usingServer(serveur)
            .withCapabilities({
              browserName: "MiniBrowser",
              "webkitgtk:browserOptions": { binary: options.minibrowser, args: ["--automation"] },
            })
            .build();
        } catch {
          await new Promise((fin) => setTimeout(fin, 100)); // the driver is not listening yet
        }
      }
      if (session === null) throw new Error(`WebKitWebDriver did not answer at ${serveur}`);
      await session.manage().setTimeouts({ script: 180000 });
      await session.manage().window().setRect({ width: largeur, height: hauteur });
      await session.get(adresse);
      const executer = async (corps, argument) => {
        const resultat = await session.executeAsyncScript(
          `const fin = arguments[arguments.length - 1];
           Promise.resolve().then(() => ${corps}).then((v) => fin({ v }), (e) => fin({ e: String(e) }));`,
          argument,
        );
        if (resultat.e !== undefined) throw new Error(resultat.e);
        return resultat.v;
      };
      const page = {
        evaluate: (fonction, argument) => executer(`(${fonction.toString()})(arguments[0])`, argument),
        injecter: (source) => session.executeScript(source),
        async donner_fichier(chemin, selecteur = "#fichier") {
          // The field is hidden behind its label; a user reaches it through it.
          const champ = await session.findElement(By.css(selecteur));
          await session.executeScript("arguments[0].classList.remove('cache')", champ);
          await champ.sendKeys([chemin].flat().join("\n"));
          await session.executeScript("arguments[0].classList.add('cache')", champ);
        },
        cliquer: async (selecteur) => (await session.findElement(By.css(selecteur))).click(),
        recharger: () => session.navigate().refresh(),
        erreurs_d_installation: async () => null,
        tabulation: () => session.actions().sendKeys(Key.TAB).perform(),
        choix_au_clavier: async () => false,
        async choisir_un_dossier(chemin) {
          await page.donner_fichier(chemin);
          return true;
        },
        capture: async (chemin) => fs.writeFileSync(chemin, Buffer.from(await session.takeScreenshot(), "base64")),
        async fermer() {
          await session.quit();
          arreter();
          process.off("exit", arreter);
        },
      };
      // A MiniBrowser that ended on its own leaves its driver answering
      // nothing: no call waits much longer than the longest script may run,
      // and the driver of one that did not answer is stopped.
      for (const [nom, faire] of Object.entries(page))
        page[nom] = (...valeurs) =>
          dans_le_delai(faire(...valeurs), 240000, `webkit: ${nom}`).catch((erreur) => {
            if (erreur.sans_reponse) arreter();
            throw erreur;
          });
      if (langue.slice(0, 2) !== (await page.evaluate(() => document.documentElement.lang))) await page.cliquer("#langue");
      return page;
    },
    fermer: async () => {},
  };
}


// The engine --moteur names, started.
export function ouvrir_le_navigateur() {
  return { chromium: moteur_chromium, firefox: moteur_firefox, webkit: moteur_webkit }[moteur]();
}
