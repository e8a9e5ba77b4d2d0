// The web page as a user's browser opens it: from file://, or, with --http,
// over HTTP from a server of the test's own on this machine (its folder as
// it is), in one engine of three, each from the system's own packages and
// with no flag that loosens what a page may do: Chromium (by default),
// Firefox or WebKitGTK (--moteur). One table of pictures goes through the page; for each, every
// program's download must be byte for byte what the native programs write
// from the same ballon.BMP, and their console lines and exit status the
// same. The page must be usable with the keyboard alone, labelled for a
// screen reader, keep to itself, answer a click while the programs work, and
// fit a phone's screen; screenshots of it go to --captures.
//
// With --banc, no test: the page's run at 1 and 64 MiB against an earlier
// commit's page (--precedente=ITS_INDEX.html), the floor and the native
// programs (also with huge pages off, through --sans-pages-enormes=PATH),
// as ratios, with their targets, and a 200 MiB picture's memory in the
// browser (--tours: rounds, 15 by default).
//
//   node essai_page.mjs --page=.../index.html --modules=.../node_modules
//        --natifs=DIR --dessinateur=DRAWER
//
// DIR holds the native programs, by their names in the tests' table of the
// programs (../programmes_attendus.txt), which says what each must write.
//        [--moteur=chromium --chromium=PATH | --moteur=firefox --firefox=PATH
//         | --moteur=webkit --minibrowser=PATH] [--http] [--captures=DIR]
//        [--banc [--tours=N] [--precedente=INDEX] [--sans-pages-enormes=PATH]]
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import zlib from "node:zlib";

const options = Object.fromEntries(
  process.argv.slice(2).map((mot) => {
    const [cle, ...valeur] = mot.replace(/^--/, "").split("=");
    return [cle, valeur.length > 0 ? valeur.join("=") : true];
  }),
);
// The engine: Chromium (playwright-core) by default; Firefox (puppeteer-core,
// WebDriver BiDi) or WebKitGTK (selenium-webdriver and WebKitWebDriver,
// under a display such as xvfb-run's) with --moteur.
const moteur = options.moteur ?? "chromium";
for (const requise of ["page", "modules", "natifs", "dessinateur", { chromium: "chromium", firefox: "firefox", webkit: "minibrowser" }[moteur]])
  if (!options[requise]) throw new Error(`--${requise} is missing`);
const exiger = createRequire(path.join(options.modules, "/"));
const axe = exiger("axe-core");

const dossier = fs.mkdtempSync(path.join(os.tmpdir(), "ballon-web-"));
process.on("exit", () => fs.rmSync(dossier, { recursive: true, force: true }));

// The page's folder served over HTTP on this machine, each of its files with
// its type: resolves to the server's origin.
function servir(racine) {
  const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css", ".png": "image/png", ".bmp": "image/bmp" };
  const serveur = http.createServer((requete, reponse) => {
    const chemin = path.join(racine, decodeURIComponent(new URL(requete.url, "http://x").pathname));
    if (!chemin.startsWith(racine + path.sep) || !fs.existsSync(chemin) || !fs.statSync(chemin).isFile()) {
      reponse.writeHead(404).end();
      return;
    }
    reponse.writeHead(200, { "Content-Type": types[path.extname(chemin).toLowerCase()] ?? "application/octet-stream" });
    fs.createReadStream(chemin).pipe(reponse);
  });
  // It keeps the test running no longer than the browser does.
  serveur.unref();
  return new Promise((pret) => serveur.listen(0, "127.0.0.1", () => pret(`http://127.0.0.1:${serveur.address().port}`)));
}

// Where the page is opened from, and where its own files come from.
const origine = options.http ? await servir(path.dirname(path.resolve(options.page))) : null;
const adresse_de_la_page = origine ? `${origine}/${path.basename(options.page)}` : pathToFileURL(options.page).href;

// The programs and what each must write, from the tests' own table; each
// native one in --natifs.
const programmes = fs
  .readFileSync(new URL("../programmes_attendus.txt", import.meta.url), "utf8")
  .split("\n")
  .filter((ligne) => ligne.trim() !== "" && !ligne.startsWith("#"))
  .map((ligne) => {
    const [nom, sortie] = ligne.trim().split(/\s+/);
    return { nom, chemin: path.join(options.natifs, nom), sortie };
  });

let echecs = 0;
function verifier(condition, quoi) {
  if (!condition) {
    ++echecs;
    console.log(`FAILED: ${quoi}`);
  }
}

// ---- Pictures ------------------------------------------------------------------

function dessin(...taille) {
  const fichier = path.join(dossier, `dessin-${taille.join("x") || "demo"}.BMP`);
  const r = spawnSync(options.dessinateur, [fichier, ...taille.map(String)], { stdio: "inherit" });
  if (r.status !== 0) throw new Error(`the drawer failed on ${taille}`);
  return fs.readFileSync(fichier);
}

function champ(octets, position) {
  return octets.readUInt32LE(position);
}

// A PNG chunk: its length, its type and data, and their CRC.
function morceau(type, donnees) {
  const longueur = Buffer.alloc(4);
  longueur.writeUInt32BE(donnees.length);
  const corps = Buffer.concat([Buffer.from(type), donnees]);
  const somme = Buffer.alloc(4);
  somme.writeUInt32BE(zlib.crc32(corps));
  return Buffer.concat([longueur, corps, somme]);
}

// A PNG file of `largeur` x `hauteur` pixels of `bits` a channel and colour
// type `couleur`, its rows (each after its filter byte) `lignes`.
function fichier_png(largeur, hauteur, bits, couleur, lignes) {
  const entete = Buffer.alloc(13);
  entete.writeUInt32BE(largeur, 0);
  entete.writeUInt32BE(hauteur, 4);
  entete[8] = bits;
  entete[9] = couleur;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    morceau("IHDR", entete),
    morceau("IDAT", zlib.deflateSync(lignes)),
    morceau("IEND", Buffer.alloc(0)),
  ]);
}

// A PNG of `largeur` x `hauteur` pixels, RGBA: a gradient, and a transparent
// square in the top left corner.
function png(largeur, hauteur) {
  const lignes = Buffer.alloc((largeur * 4 + 1) * hauteur);
  for (let y = 0; y < hauteur; ++y) {
    const debut = y * (largeur * 4 + 1);
    for (let x = 0; x < largeur; ++x) {
      const p = debut + 1 + x * 4;
      lignes[p] = (x * 255) / largeur;
      lignes[p + 1] = (y * 255) / hauteur;
      lignes[p + 2] = 128;
      lignes[p + 3] = x < 16 && y < 16 ? 0 : 255;
    }
  }
  return fichier_png(largeur, hauteur, 8, 6, lignes); // 8 bits a channel, RGBA
}

// A BMP of `largeur` x `hauteur` pixels of `bits` bits, its header of 40
// bytes filled in, its pixels, of `octets` bytes from `debut`, all zeros.
function bmp_vide(debut, largeur, hauteur, bits, octets) {
  const bmp = Buffer.alloc(debut + octets);
  bmp.write("BM", 0, "latin1");
  bmp.writeUInt32LE(bmp.length, 2);
  bmp.writeUInt32LE(debut, 10);
  bmp.writeUInt32LE(40, 14);
  bmp.writeInt32LE(largeur, 18);
  bmp.writeInt32LE(hauteur, 22);
  bmp.writeUInt16LE(1, 26);
  bmp.writeUInt16LE(bits, 28);
  bmp.writeUInt32LE(octets, 34);
  bmp.writeInt32LE(2835, 38); // 72 dots an inch
  bmp.writeInt32LE(2835, 42);
  return bmp;
}

// An opaque, asymmetric picture of `largeur` x `hauteur` pixels: a red column
// on the left, a green band across, blue elsewhere, as RGB; `en_png` gives
// it as a PNG, otherwise as the 24-bit BMP the page must make of it (rows
// bottom up, bytes blue, green, red; `largeur` a multiple of 4, so no column
// is cut and no row padded).
function motif(largeur, hauteur, en_png) {
  const couleur = (x, y) => (x < 3 ? [255, 0, 0] : y >= hauteur / 3 && y < hauteur / 2 ? [0, 255, 0] : [0, 0, 255]);
  if (en_png) {
    const lignes = Buffer.alloc((largeur * 3 + 1) * hauteur);
    for (let y = 0; y < hauteur; ++y)
      for (let x = 0; x < largeur; ++x) Buffer.from(couleur(x, y)).copy(lignes, y * (largeur * 3 + 1) + 1 + x * 3);
    return fichier_png(largeur, hauteur, 8, 2, lignes); // 8 bits a channel, RGB
  }
  const bmp = bmp_vide(54, largeur, hauteur, 24, largeur * 3 * hauteur);
  for (let y = 0; y < hauteur; ++y)
    for (let x = 0; x < largeur; ++x) {
      const [r, v, b] = couleur(x, y);
      Buffer.from([b, v, r]).copy(bmp, 54 + (hauteur - 1 - y) * largeur * 3 + x * 3);
    }
  return bmp;
}

// An 8-bit BMP of `largeur` x `hauteur` pixels, every one the palette's only
// colour `couleur` (red, green, blue).
function bmp_a_palette(largeur, hauteur, [r, v, b]) {
  const ligne = Math.ceil(largeur / 4) * 4;
  const bmp = bmp_vide(54 + 4, largeur, hauteur, 8, ligne * hauteur);
  bmp.writeUInt32LE(1, 46); // one colour in the palette
  Buffer.from([b, v, r, 0]).copy(bmp, 54);
  return bmp;
}

// A one-colour PNG of `largeur` x `hauteur` pixels, one bit a pixel, black
// or white: a small file for a huge picture.
function png_uni(largeur, hauteur, blanc = false) {
  const ligne = Math.ceil(largeur / 8) + 1;
  const lignes = Buffer.alloc(ligne * hauteur, blanc ? 0xff : 0);
  for (let y = 0; y < hauteur; ++y) lignes[y * ligne] = 0; // each row's filter: none
  return fichier_png(largeur, hauteur, 1, 0, lignes); // 1 bit a pixel, grey
}

// ---- The native programs -------------------------------------------------------

// Runs `programme` in a fresh folder (in `ou`) on `octets` as ballon.BMP,
// standard input closed to it, as a user runs it from a script.
function natif(programme, octets, ou = dossier) {
  const ici = fs.mkdtempSync(path.join(ou, "natif-"));
  fs.writeFileSync(path.join(ici, "ballon.BMP"), octets);
  const debut = process.hrtime.bigint();
  const r = spawnSync(programme.chemin, programme.arguments ?? [], { cwd: ici, stdio: ["ignore", "pipe", "pipe"] });
  const duree = Number(process.hrtime.bigint() - debut) / 1e6;
  const sortie = path.join(ici, programme.sortie);
  const resultat = fs.existsSync(sortie) ? fs.readFileSync(sortie) : null;
  fs.rmSync(ici, { recursive: true });
  return { statut: r.status, sortie: r.stdout.toString("latin1"), erreurs: r.stderr.toString("latin1"), resultat, duree };
}


// ---- The engines ----------------------------------------------------------------
//
// Each engine's driver opens the page (`ouvrir`: a window of a size, a
// browser that asks for a language, and, where the driver can (null where
// not), a script of the test's to run before the page's own, `avant`, or
// forced colours, `couleurs_forcees`; by default the page under test, or
// another page's address, `adresse`) and gives what the table needs of it:
// evaluate (a function and its argument, run in the page, its result back),
// injecter (a script's text, run in the page), donner_fichier (a path, to the
// file field, or to the field of another selector), cliquer (a selector),
// tabulation (the Tab key), choix_au_clavier (the Space key on the focused file field, and a path given to the file
// chooser it opens; false where the driver cannot see a chooser),
// choisir_un_dossier (a folder's path given to the file field, where the
// driver can: WebKit's; elsewhere absent), capture
// (a screenshot) and fermer. Where the driver sees the page's requests and
// errors, each is checked as it comes.

// What `essayer` resolves to, once it succeeds, three tries at most;
// `apres_un_echec` gets each failure but the last. For what a browser now
// and then fails to do at all, never for a check.
async function en_trois_essais(essayer, apres_un_echec = () => {}) {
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
    async ouvrir({ largeur, hauteur, langue, avant, couleurs_forcees, adresse = adresse_de_la_page }) {
      const page = await navigateur.newPage({
        viewport: { width: largeur, height: hauteur },
        locale: langue,
        forcedColors: couleurs_forcees ? "active" : "none",
      });
      page.on("pageerror", (erreur) => verifier(false, `the page threw: ${erreur.message}`));
      page.on("request", (requete) => requete_vue(requete.url()));
      if (avant) await page.addInitScript(avant);
      await page.goto(adresse);
      return {
        evaluate: (fonction, argument) => page.evaluate(fonction, argument),
        injecter: (source) => page.evaluate(source),
        donner_fichier: (chemin, selecteur = "#fichier") => page.setInputFiles(selecteur, chemin),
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
function dans_le_delai(promesse, ms, quoi) {
  let minuteur;
  const delai = new Promise((_, rejeter) => {
    minuteur = setTimeout(() => rejeter(Object.assign(new Error(`${quoi}: no answer in ${ms / 1000} s`), { sans_reponse: true })), ms);
  });
  return Promise.race([promesse, delai]).finally(() => clearTimeout(minuteur));
}

// Closes a tab that may no longer answer (`fermer` closes it), waiting 30 s
// at most.
function fermer_sans_attendre(fermer) {
  return dans_le_delai(fermer(), 30000, "closing the tab").catch(() => {});
}

// Says that a tab which gave no answer (`erreur`) is replaced.
function onglet_remplace(erreur) {
  console.log(`${moteur}: ${erreur.message}; the tab is closed and another opened`);
}

// Firefox: Debian's firefox-esr, driven by puppeteer-core over WebDriver
// BiDi; a browser for each language and for forced colours, as they are
// preferences (forced colours: the page's own never used), and a tab for
// each opening. Now and then (one opening in some twenty, on two cores)
// a tab opened just after one closed whose page had worked on large
// pictures never ends its navigation and answers nothing (a page given no
// picture never did so; the closed page's process, still ending then, is
// the likely cause). Such a tab is closed and another opened, three times
// at most, and the log says so; a page that does not open then fails. Now
// and then one stops answering a little later, its first picture given: the
// benchmark gives up such a round the same way (manche_d_une_page), and a
// test's run it stops before any check failed is run once more.
function moteur_firefox() {
  const puppeteer = exiger("puppeteer-core");
  const navigateurs = new Map();
  return {
    async ouvrir({ largeur, hauteur, langue, avant, couleurs_forcees, adresse = adresse_de_la_page }) {
      const reglages = couleurs_forcees ? `${langue} forcees` : langue;
      if (!navigateurs.has(reglages))
        navigateurs.set(
          reglages,
          await puppeteer.launch({
            browser: "firefox",
            executablePath: options.firefox,
            headless: true,
            protocol: "webDriverBiDi",
            extraPrefsFirefox: {
              "intl.accept_languages": langue,
              ...(couleurs_forcees ? { "browser.display.document_color_use": 2 } : {}),
            },
          }),
        );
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
        donner_fichier: async (chemin, selecteur = "#fichier") => (await page.$(selecteur)).uploadFile(chemin),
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
    async ouvrir({ largeur, hauteur, langue, avant, couleurs_forcees, adresse = adresse_de_la_page }) {
      // No script of the test's can run before the page's here, nor can colours be forced.
      if (avant || couleurs_forcees) return null;
      port += 1;
      const pilote = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: "ignore" });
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
          await champ.sendKeys(chemin);
          await session.executeScript("arguments[0].classList.add('cache')", champ);
        },
        cliquer: async (selecteur) => (await session.findElement(By.css(selecteur))).click(),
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

// The address of the request the test makes in the page's name, which its
// policy must refuse.
const RESEAU = "http://127.0.0.1:9/";

// The picture never leaves the machine: the page asks for nothing but its
// own files, Blobs and data.
function requete_vue(url) {
  if (!/^(file|blob|data):/.test(url) && !(origine && url.startsWith(`${origine}/`))) verifier(false, `the page asked for ${url}`);
}

// ---- The page ------------------------------------------------------------------

const PAR_DEFAUT = { largeur: 1280, hauteur: 1000, langue: "fr-FR" };

// A file named `nom` holding `octets`, as a user picks it.
function fichier_choisi(nom, octets) {
  const chemin = path.join(fs.mkdtempSync(path.join(dossier, "choisi-")), nom);
  fs.writeFileSync(chemin, octets);
  return chemin;
}

// Marks the page as waiting for a run, so that the end of the next one can
// be told from the end of the last.
function attente(page) {
  return page.evaluate(() => {
    document.getElementById("resultats").dataset.etat = "attente";
  });
}

// Waits, in the page, until its run is in one of the states `etats`.
function jusqu_a(page, ...etats) {
  return page.evaluate(async (etats) => {
    while (!etats.includes(document.getElementById("resultats").dataset.etat)) await new Promise((fin) => setTimeout(fin, 5));
  }, etats);
}

// Gives the page `octets` as a file named `nom` through its file field, and
// waits until every program is done.
async function donner(page, nom, octets) {
  await attente(page);
  await page.donner_fichier(fichier_choisi(nom, octets));
  await jusqu_a(page, "fini");
}

async function cliquer_et_attendre(page, selecteur) {
  await attente(page);
  await page.cliquer(selecteur);
  await jusqu_a(page, "fini");
}

const texte = (page, selecteur) => page.evaluate((s) => document.querySelector(s).textContent, selecteur);
const cache = (page, selecteur) => page.evaluate((s) => document.querySelector(s).hidden, selecteur);
const langue_de = (page) => page.evaluate(() => document.documentElement.lang);
const rien_d_offert = (page) => page.evaluate(() => [...document.querySelectorAll("a.telecharger")].every((a) => a.hidden));
const consoles_vides = (page) => page.evaluate(() => [...document.querySelectorAll(".console")].every((c) => c.textContent === ""));

// Waits until the three pictures are drawn.
function apercus(page) {
  return page.evaluate(async () => {
    while (![...document.querySelectorAll(".cadre canvas")].every((c) => !c.hidden)) await new Promise((fin) => setTimeout(fin, 10));
  });
}

// The top left pixel of the preview of figure `id`, as red, green, blue.
function coin_de_l_apercu(page, id) {
  return page.evaluate((id) => {
    const toile = document.querySelector(`#${id} canvas`);
    const copie = document.createElement("canvas");
    copie.width = toile.width;
    copie.height = toile.height;
    const contexte = copie.getContext("2d");
    contexte.drawImage(toile, 0, 0);
    return [...contexte.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  }, id);
}

// The top left pixel of the 24-bit BMP `octets`, stored bottom up, as red,
// green, blue.
function coin_du_bmp(octets) {
  const ligne = Math.ceil((champ(octets, 18) * 3) / 4) * 4;
  const p = champ(octets, 10) + (champ(octets, 22) - 1) * ligne;
  return [octets[p + 2], octets[p + 1], octets[p]];
}

// The bytes behind the download link of figure `id`, or null when it offers none.
async function telechargement(page, id) {
  const base64 = await page.evaluate(async (id) => {
    const lien = document.querySelector(`#${id} a`);
    if (lien.hidden || !lien.href) return null;
    const octets = new Uint8Array(await (await fetch(lien.href)).arrayBuffer());
    let texte = "";
    for (let i = 0; i < octets.length; i += 0x8000) texte += String.fromCharCode(...octets.subarray(i, i + 0x8000));
    return btoa(texte);
  }, id);
  return base64 === null ? null : Buffer.from(base64, "base64");
}

// What the page's console of `programme` shows: its lines by stream, and the exit status.
function console_de(page, programme) {
  return page.evaluate((nom) => {
    const console = document.getElementById(`console-${nom}`);
    const lignes = [...console.querySelectorAll(".sortie, .erreurs")].map((s) => ({
      flux: s.className,
      texte: s.textContent.replace(/\n$/, ""),
    }));
    return { lignes, statut: Number(console.dataset.statut) };
  }, programme.nom);
}

function texte_du_flux(lignes, flux) {
  return lignes
    .filter((l) => l.flux === flux)
    .map((l) => l.texte + "\n")
    .join("");
}

// A screenshot of `page` in --captures, if given, as `nom`.png (Chromium's,
// which README shows) or `nom`_ENGINE.png.
async function capturer(page, nom) {
  if (!options.captures) return;
  fs.mkdirSync(options.captures, { recursive: true });
  await page.capture(path.join(options.captures, `${nom}${moteur === "chromium" ? "" : `_${moteur}`}${origine ? "_http" : ""}.png`));
}

// What the figure `id` says in place of a preview the browser could not
// make, once it has given up: the text its frame shows (page.css shows it
// with attr(), which Firefox's computed style leaves unresolved); "a
// preview" once one is drawn.
function sans_apercu(page, id) {
  return page.evaluate(async (id) => {
    const cadre = document.querySelector(`#${id} .cadre`);
    const fait = () => cadre.dataset.apercu === "impossible" || !cadre.querySelector("canvas").hidden;
    for (let i = 0; i < 400 && !fait(); ++i) await new Promise((fin) => setTimeout(fin, 25));
    return cadre.dataset.apercu === "impossible" ? (cadre.dataset.apercuTexte ?? "") : "a preview";
  }, id);
}

// axe-core's rules on the page as it stands (`etat`): any violation fails.
// Its script goes in through the driver, which the page's policy leaves be.
// In forced colours the browser chooses the colours, not the page: axe-core
// would judge the contrast of the page's own, which nobody sees then (the
// consoles' light grey on the forced white, though they show black).
async function accessible(page, etat, couleurs_forcees = false) {
  await page.injecter(axe.source);
  const violations = await page.evaluate(
    async (sans_contraste) =>
      (await window.axe.run(sans_contraste ? { rules: { "color-contrast": { enabled: false } } } : {})).violations.map(
        (v) => `${v.id} (${v.nodes.length})`,
      ),
    couleurs_forcees,
  );
  verifier(violations.length === 0, `${moteur} ${etat}: axe-core finds ${violations.join(", ")}`);
}

// The page's policy forbids the network: a request a script of its would
// make is refused by the browser itself, which says so. And what the page
// loaded, as the browser counts it, is its own files, Blobs and data only
// (in an engine whose driver does not show each request, the only check).
async function sans_reseau(page, quoi) {
  const refus = await page.evaluate(
    (reseau) =>
      new Promise((resoudre) => {
        document.addEventListener("securitypolicyviolation", (e) => resoudre(e.effectiveDirective), { once: true });
        fetch(reseau).catch(() => {});
        setTimeout(() => resoudre(null), 5000);
      }),
    RESEAU,
  );
  verifier(refus === "connect-src", `${quoi}: a request to the network was not refused by the page's policy (${refus})`);
  const chargees = await page.evaluate(() => performance.getEntriesByType("resource").map((r) => r.name));
  for (const url of chargees) requete_vue(url);
}

// Checks that the page's results for the picture it read, `lu`, are the
// native programs' on the same bytes, and that the line the run ends on says
// the pictures are ready where every program succeeded, and why not where
// one failed (but for an empty file, or outputs the browser had no room for).
async function comparer(page, cas, lu) {
  let reussis = 0;
  for (const programme of programmes) {
    const attendu = natif(programme, lu);
    if (attendu.statut === 0) ++reussis;
    const vu = await console_de(page, programme);
    const quoi = `${moteur} ${cas} ${programme.nom}`;
    verifier(vu.statut === attendu.statut, `${quoi}: exit status ${vu.statut}, natively ${attendu.statut}`);
    verifier(texte_du_flux(vu.lignes, "sortie") === attendu.sortie, `${quoi}: standard output differs`);
    verifier(texte_du_flux(vu.lignes, "erreurs") === attendu.erreurs, `${quoi}: standard error differs`);
    const resultat = await telechargement(page, `image-${programme.nom}`);
    verifier(
      (resultat === null && attendu.resultat === null) || (resultat && attendu.resultat && resultat.equals(attendu.resultat)),
      `${quoi}: ${programme.sortie} is not the native program's`,
    );
  }
  const fin = await texte(page, "#etat");
  if (lu.length > 0 && !/place|room/.test(fin))
    verifier(/pourquoi|why/.test(fin) === (reussis < programmes.length), `${moteur} ${cas}: the run ends on "${fin}"`);
}

// The longest the page's thread was held, in ms, while `faire` ran: the
// browser's own count of long tasks where it keeps one (Chromium); elsewhere
// how late a timer due every 10 ms came at worst.
async function plus_longue_tache(page, faire) {
  await page.evaluate(() => {
    window.tenue = 0;
    if (PerformanceObserver.supportedEntryTypes.includes("longtask")) {
      new PerformanceObserver((liste) => {
        for (const tache of liste.getEntries()) window.tenue = Math.max(window.tenue, tache.duration);
      }).observe({ type: "longtask" });
      return;
    }
    let avant = performance.now();
    window.horloge = setInterval(() => {
      const maintenant = performance.now();
      window.tenue = Math.max(window.tenue, maintenant - avant - 10);
      avant = maintenant;
    }, 10);
  });
  await faire();
  return page.evaluate(() => {
    clearInterval(window.horloge);
    return window.tenue;
  });
}

const png_renomme = Buffer.alloc(7381, 0x42);
Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52]).copy(png_renomme);

// The table, in the engine `navigateur`.
async function essais(navigateur) {
  const quoi = (cas) => `${moteur} ${cas}`;
  const page = await navigateur.ouvrir(PAR_DEFAUT);
  verifier((await langue_de(page)) === "fr", quoi("the page is not in French"));
  verifier(
    await page.evaluate(() => [...document.querySelectorAll("canvas")].every((c) => c.getAttribute("role") === "img" && c.getAttribute("aria-label"))),
    quoi("a picture has no text for a screen reader"),
  );
  verifier(await page.evaluate(() => document.getElementById("etat").getAttribute("role") === "status"), quoi("the state line is not a live status"));
  await accessible(page, "empty");
  const noms = await page.evaluate(() => [...document.querySelectorAll("a.telecharger")].map((a) => a.getAttribute("aria-label")));
  verifier(
    noms.length === programmes.length + 1 &&
      new Set(noms).size === noms.length &&
      noms.every((nom, i) => nom.includes(["ballon.BMP", ...programmes.map((p) => p.sortie)][i])),
    quoi(`the download links are not named after their files: ${noms}`),
  );
  await sans_reseau(page, quoi("empty"));
  verifier(await page.evaluate(() => window.mesures.simd), quoi("the engine does not get the programs built with SIMD"));

  // The keyboard alone reaches the file field and opens the file chooser.
  let atteint = false;
  for (let i = 0; i < 10 && !atteint; ++i) {
    await page.tabulation();
    atteint = await page.evaluate(() => document.activeElement?.id === "fichier");
  }
  verifier(atteint, quoi("the file field cannot be reached with Tab"));
  const demo = dessin();
  await attente(page);
  if (!(await page.choix_au_clavier(fichier_choisi("ballon.BMP", demo)))) await page.donner_fichier(fichier_choisi("ballon.BMP", demo));
  await jusqu_a(page, "fini");
  verifier((await telechargement(page, "image-ballon"))?.equals(demo), quoi("demo: ballon.BMP is not the file given"));
  await comparer(page, "demo", demo);
  await apercus(page);
  // Each preview shows its own picture: the demo is small enough to be
  // shown as it is.
  for (const id of ["image-ballon", ...programmes.map((p) => `image-${p.nom}`)]) {
    const attendu = coin_du_bmp(await telechargement(page, id));
    const vu = await coin_de_l_apercu(page, id);
    verifier(vu.every((v, i) => Math.abs(v - attendu[i]) <= 2), quoi(`demo: the preview of ${id} shows ${vu}, its picture ${attendu}`));
  }
  await accessible(page, "after a success");
  await capturer(page, "page_web");

  // The sample picture, in one click.
  await cliquer_et_attendre(page, "#exemple");
  verifier((await telechargement(page, "image-ballon"))?.equals(demo), quoi("exemple: ballon.BMP is not the sample picture"));
  await comparer(page, "exemple", demo);

  // A program's worker made ahead that failed while it waited (its script
  // could not run: the tab short of memory, say) is not given the picture,
  // which it would never answer: the run ends as any other.
  await page.evaluate(() => {
    const cassee = { ...programmes[0], source: "throw new Error('no memory');" };
    prets.set(programmes[0], travailleur_de(cassee));
  });
  await new Promise((fin) => setTimeout(fin, 500)); // until its script has failed
  await donner(page, "ballon.BMP", demo);
  await comparer(page, "apres_un_travailleur_casse", demo);

  // BMP files go in byte for byte, odd ones included; only rows with
  // padding come out striped, and the page says so before.
  const plus_court = Buffer.from(dessin(64, 48));
  plus_court.writeUInt32LE(plus_court.length + 1000, 2);
  for (const [cas, octets] of [
    ["bourrage", dessin(318, 240)],
    ["png_renomme", png_renomme],
    ["plus_court_que_sa_taille", plus_court],
  ]) {
    await donner(page, "ballon.BMP", octets);
    verifier((await telechargement(page, "image-ballon"))?.equals(octets), quoi(`${cas}: ballon.BMP is not the file given`));
    verifier(await cache(page, "#conversion"), quoi(`${cas}: the page says it converted a BMP`));
    // A file that is no BMP and that the browser cannot decode is said to be so.
    verifier((await cache(page, "#illisible")) === (cas !== "png_renomme"), quoi(`${cas}: the unreadable-file line is wrong`));
    verifier((await cache(page, "#rayures")) === (cas !== "bourrage"), quoi(`${cas}: the stripes line is wrong`));
    if (cas === "png_renomme") await accessible(page, "after the programs' refusal");
    if (cas === "bourrage") verifier((await texte(page, "#rayures")).includes("318 pixels"), quoi("bourrage: the stripes line does not say the width"));
    await comparer(page, cas, octets);
  }
  // One pixel wide: said in the singular.
  const etroite = dessin(1, 8);
  await donner(page, "ballon.BMP", etroite);
  verifier((await texte(page, "#rayures")).includes("sa largeur, 1 pixel, "), quoi(`etroite: the stripes line says ${await texte(page, "#rayures")}`));
  await comparer(page, "etroite", etroite);

  // An empty file: every program succeeds on it, and the page says there is
  // nothing to see rather than that the pictures are ready.
  await donner(page, "vide.BMP", Buffer.alloc(0));
  await comparer(page, "vide", Buffer.alloc(0));
  verifier((await texte(page, "#etat")).includes("vide"), quoi("vide: the state line does not say the file was empty"));

  // A file dropped anywhere on the page, not only on the drop box, is run,
  // and the browser is kept from opening it in the page's place; of two
  // dropped at once, the first, and the page says the other was not.
  await attente(page);
  const empeche = await page.evaluate((base64) => {
    const octets = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfert = new DataTransfer();
    transfert.items.add(new File([octets], "depose.BMP"));
    transfert.items.add(new File([octets.subarray(0, 10)], "second.BMP"));
    const evenement = new DragEvent("drop", { dataTransfer: transfert, bubbles: true, cancelable: true });
    document.querySelector("h1").dispatchEvent(evenement);
    return evenement.defaultPrevented;
  }, demo.toString("base64"));
  verifier(empeche, quoi("a drop outside the drop box is left to the browser"));
  await jusqu_a(page, "fini");
  await comparer(page, "depose", demo);
  const deux = await texte(page, "#plusieurs");
  verifier(deux.includes("2 fichiers déposés") && deux.includes("depose.BMP"), quoi(`depose: two files dropped, and the page says ${deux}`));
  await donner(page, "ballon.BMP", demo);
  verifier(await cache(page, "#plusieurs"), quoi("the line of the files dropped stays for a file chosen"));

  // A file the browser cannot read once chosen (a folder, or one removed
  // since): the earlier picture's results and lines go, and the line says
  // so in the page's language.
  await donner(page, "ballon.BMP", dessin(318, 240));
  await page.evaluate(() => {
    const casse = new File(["x"], "casse.png");
    casse.slice = () => ({ arrayBuffer: () => Promise.reject(new DOMException("A requested file or directory could not be found", "NotFoundError")) });
    choisir(casse);
  });
  await jusqu_a(page, "fini");
  const casse = await texte(page, "#etat");
  verifier(casse.startsWith("Impossible de lire casse.png : c’est peut-être un dossier"), quoi(`casse.png: the line says ${casse}`));
  verifier(await rien_d_offert(page), quoi("casse.png: the earlier picture's downloads stay"));
  verifier(await consoles_vides(page), quoi("casse.png: the earlier picture's consoles stay"));
  verifier(await cache(page, "#rayures"), quoi("casse.png: the earlier picture's stripes line stays"));
  verifier(
    await page.evaluate(() => [...document.querySelectorAll(".cadre canvas")].every((c) => c.hidden)),
    quoi("casse.png: the earlier picture's previews stay"),
  );

  // A real folder given to the file field, where the driver can (WebKit's
  // chooser takes one, as a file of no bytes that cannot be read whole):
  // named as maybe a folder, nothing run.
  const un_dossier = path.join(dossier, "un_dossier");
  fs.mkdirSync(un_dossier);
  fs.writeFileSync(path.join(un_dossier, "ballon.BMP"), demo);
  await donner(page, "ballon.BMP", demo);
  if (page.choisir_un_dossier) {
    await attente(page);
    await page.choisir_un_dossier(un_dossier);
    await jusqu_a(page, "fini");
    const ligne = await texte(page, "#etat");
    verifier(ligne.startsWith("Impossible de lire un_dossier : c’est peut-être un dossier"), quoi(`un_dossier: the line says ${ligne}`));
    verifier(await rien_d_offert(page) && await consoles_vides(page), quoi("un_dossier: it was run as a file"));
  }

  // Headers read as they are: an OS/2 1.x BMP (12-byte header, 16-bit width
  // and height) of 24-bit rows without padding does not stripe; a BMP whose
  // pixels are a PNG does, and the page says why.
  const os2 = Buffer.alloc(26 + 720 * 3 * 2, 0x40);
  os2.write("BM", 0, "latin1");
  os2.writeUInt32LE(os2.length, 2);
  os2.writeUInt32LE(26, 10);
  os2.writeUInt32LE(12, 14);
  os2.writeUInt16LE(720, 18);
  os2.writeUInt16LE(2, 20);
  os2.writeUInt16LE(1, 22);
  os2.writeUInt16LE(24, 24);
  await donner(page, "ballon.BMP", os2);
  verifier(await cache(page, "#rayures"), quoi(`os2: a clean OS/2 BMP is said to stripe: ${await texte(page, "#rayures")}`));
  await comparer(page, "os2", os2);
  const bmp_png = Buffer.concat([dessin(8, 8).subarray(0, 54), png(8, 8)]);
  bmp_png.writeUInt32LE(bmp_png.length, 2);
  bmp_png.writeUInt16LE(0, 28);
  bmp_png.writeUInt32LE(5, 30); // BI_PNG
  await donner(page, "ballon.BMP", bmp_png);
  verifier((await texte(page, "#rayures")).includes("une image PNG comprimée"), quoi(`bmp_png: the stripes line says ${await texte(page, "#rayures")}`));
  await comparer(page, "bmp_png", bmp_png);

  // Any other picture: made a 24-bit BMP first, 3 columns at most cropped,
  // transparency on white; the programs then run on that.
  await donner(page, "photo.png", png(323, 200));
  const converti = await telechargement(page, "image-ballon");
  verifier(converti?.subarray(0, 2).toString() === "BM", quoi("photo.png: no BMP made of it"));
  if (converti) {
    verifier(champ(converti, 18) === 320 && champ(converti, 22) === 200, quoi("photo.png: not 320 x 200 once converted"));
    verifier(converti.readUInt16LE(28) === 24 && champ(converti, 2) === converti.length, quoi("photo.png: not a whole 24-bit BMP"));
    const coin = 54 + 199 * 320 * 3; // the top left pixel: the last row, bottom up
    verifier(converti.subarray(coin, coin + 3).equals(Buffer.from([255, 255, 255])), quoi("photo.png: transparency is not white"));
    await comparer(page, "photo.png", converti);
  }
  verifier(!(await cache(page, "#conversion")), quoi("photo.png: the page does not say it converted it"));
  verifier(await cache(page, "#rayures"), quoi("photo.png: a picture converted clean is said to stripe"));

  // An SVG picture, which every engine shows in an <img>: converted at its
  // size (large enough for WebKit to keep a canvas of it away from the
  // processor's memory, whose bitmap then reached the worker blank).
  await donner(page, "dessin.svg", Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="320" height="192"><rect width="320" height="192" fill="#0000ff"/><rect width="3" height="192" fill="#ff0000"/></svg>'));
  const svg = await telechargement(page, "image-ballon");
  verifier(svg !== null && champ(svg, 18) === 320 && champ(svg, 22) === 192 && svg.subarray(54, 57).equals(Buffer.from([0, 0, 255])),
    quoi(`dessin.svg: not converted at its size (${svg?.subarray(0, 2)}, ${await texte(page, "#illisible")})`));
  if (svg) await comparer(page, "dessin.svg", svg);
  // One that gives no size gets one the page states: its viewBox's, or,
  // without one, a page's default; the conversion line says which.
  await donner(page, "boite.svg", Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 320 192"><rect width="320" height="192" fill="#0000ff"/><rect width="3" height="192" fill="#ff0000"/></svg>'));
  const boite = await telechargement(page, "image-ballon");
  verifier(svg !== null && boite?.equals(svg) === true, quoi(`boite.svg: not converted at its viewBox's size (${boite && [champ(boite, 18), champ(boite, 22)]})`));
  verifier((await texte(page, "#conversion")).includes("viewBox"), quoi(`boite.svg: the conversion line says ${await texte(page, "#conversion")}`));
  await donner(page, "sans_taille.svg", Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><rect width="300" height="150" fill="#00ff00"/></svg>'));
  const sans_taille = await telechargement(page, "image-ballon");
  verifier(sans_taille !== null && champ(sans_taille, 18) === 300 && champ(sans_taille, 22) === 150 && sans_taille.subarray(54, 57).equals(Buffer.from([0, 255, 0])),
    quoi(`sans_taille.svg: not converted at 300 x 150 (${sans_taille && [champ(sans_taille, 18), champ(sans_taille, 22), [...sans_taille.subarray(54, 57)]]})`));
  verifier(/300 × 150 pixels, la transparence.*par défaut, 300 × 150/.test(await texte(page, "#conversion")), quoi(`sans_taille.svg: the conversion line says ${await texte(page, "#conversion")}`));
  if (sans_taille) await comparer(page, "sans_taille.svg", sans_taille);

  // A BMP of a kind the preview's worker does not read itself (8 bits a
  // pixel, from a palette) is previewed all the same: by the browser's
  // decoder in the worker, or on the page where the worker has none for it
  // (WebKit, from disk).
  const a_palette = bmp_a_palette(30, 20, [200, 40, 90]);
  await donner(page, "palette.BMP", a_palette);
  const apercu_palette = await sans_apercu(page, "image-ballon");
  verifier(apercu_palette === "a preview", quoi(`palette.BMP: no preview (${apercu_palette})`));
  const coin_palette = await coin_de_l_apercu(page, "image-ballon");
  verifier(coin_palette.every((c, i) => Math.abs(c - [200, 40, 90][i]) <= 2), quoi(`palette.BMP: its preview is ${coin_palette}`));
  await comparer(page, "palette.BMP", a_palette);

  // Under 4 pixels wide, a converted picture keeps its rows' padding: the
  // page says it will stripe, and that this cannot be helped.
  await donner(page, "etroite.png", png(2, 6));
  const etroite_png = await texte(page, "#rayures");
  verifier(etroite_png.includes("2 pixels") && etroite_png.includes("moins de 4 pixels"), quoi(`etroite.png: the stripes line says ${etroite_png}`));

  // An opaque, asymmetric picture, three times in one tab with the sample
  // between: every pixel of ballon.BMP must be the picture's, each time (a
  // decoder that gives a blank picture after earlier runs would make it
  // white, and the programs' results of that would pass for right).
  const attendu_du_motif = motif(40, 24, false);
  for (let fois = 1; fois <= 3; ++fois) {
    await donner(page, "motif.png", motif(40, 24, true));
    const vu = await telechargement(page, "image-ballon");
    const ecart = vu === null ? -1 : [...attendu_du_motif].findIndex((octet, i) => vu[i] !== octet);
    verifier(
      vu?.length === attendu_du_motif.length && ecart < 0,
      quoi(`motif.png, time ${fois}: ballon.BMP is not the picture, pixel for pixel (${vu?.length} bytes; byte ${ecart}: ` +
        `${vu?.subarray(ecart, ecart + 6).toString("hex")}, not ${attendu_du_motif.subarray(ecart, ecart + 6).toString("hex")})`),
    );
    if (vu) await comparer(page, `motif.png ${fois}`, vu);
    if (fois === 3) {
      await apercus(page);
      await capturer(page, "page_web_motif");
    }
    await cliquer_et_attendre(page, "#exemple");
  }

  // A large photo is decoded, converted and previewed away from the page's
  // thread: nothing holds it a quarter of a second, where the conversion
  // alone, made there, took more. WebKit's worker cannot decode a picture
  // of a file:// page, so the page's thread decodes it there (0.2 to 0.4 s
  // for these 24 million pixels, where the whole conversion held it 1 to 3 s).
  // A hold from elsewhere comes now and then (WebKit once held it 630 ms on
  // an idle machine, against 240 to 340 otherwise): past the limit the photo
  // is given once more, and the shorter hold counts. A conversion on the
  // page's thread holds it each time (0.96 s in WebKit).
  const photo = png(6000, 4000);
  const limite = moteur === "webkit" ? 600 : 250;
  let tenue = await plus_longue_tache(page, () => donner(page, "grande_photo.png", photo));
  if (tenue >= limite) {
    const encore = await plus_longue_tache(page, () => donner(page, "grande_photo.png", photo));
    console.log(`${moteur}: a 6000 x 4000 PNG held the page's thread ${Math.round(tenue)} ms; given again, ${Math.round(encore)} ms`);
    tenue = Math.min(tenue, encore);
  }
  console.log(`${moteur}: while a 6000 x 4000 PNG went through, the page's thread was held ${Math.round(tenue)} ms at most (limit ${limite})`);
  verifier(tenue < limite, quoi(`grande_photo.png: the page's thread was held ${Math.round(tenue)} ms`));
  verifier((await texte(page, "#conversion")).includes("6000"), quoi("grande_photo.png: not converted"));

  // Beyond the page's limit, a picture is refused before it is decoded at
  // full size, with a line that gives the limit (and, where only the header
  // claims that much, says so): nothing is offered, and the programs do not
  // run.
  for (const [cas, nom, octets, dit] of [
    ["20000x20000", "immense.png", png_uni(20000, 20000), "son BMP ferait"],
    ["bmp_de_2_Gio", "immense.BMP", Buffer.concat([Buffer.from("BM"), Buffer.from([0xf0, 0xff, 0xff, 0x7f]), Buffer.alloc(48)]), "n’a que 54 octets"],
  ]) {
    await donner(page, nom, octets);
    const ligne = await texte(page, "#etat");
    verifier(ligne.includes("256 Mio") && ligne.includes(dit), quoi(`${cas}: the page does not refuse it saying "256 Mio" and "${dit}": ${ligne}`));
    verifier(await rien_d_offert(page), quoi(`${cas}: a download is offered`));
    verifier(await consoles_vides(page), quoi(`${cas}: the programs ran`));
  }
  await accessible(page, "after the page's refusal");

  // A white panorama beyond what some engines' canvas draws: refused with a
  // line that says so, or converted whole, never read back black; an engine
  // that cannot decode it at all gives it to the programs as it is, and says so.
  const panorama = png_uni(100000, 8, true);
  await donner(page, "panorama.png", panorama);
  const offert = await telechargement(page, "image-ballon");
  if (offert === null) {
    verifier((await texte(page, "#etat")).includes("pas pu dessiner"), quoi(`100000x8: refused without saying why: ${await texte(page, "#etat")}`));
    verifier(await consoles_vides(page), quoi("100000x8: the programs ran"));
  } else if (offert.equals(panorama)) {
    verifier(!(await cache(page, "#illisible")), quoi("100000x8: not said to be unreadable"));
    await comparer(page, "100000x8", offert);
  } else {
    verifier(champ(offert, 18) === 100000 && champ(offert, 22) === 8, quoi("100000x8: converted at another size"));
    verifier(offert.subarray(54).every((o) => o === 255), quoi("100000x8: converted, but not white"));
    await comparer(page, "100000x8", offert);
  }

  // A file the browser cannot read as a picture goes to the programs as it
  // is, and the page says what it seems to be.
  const tiff = Buffer.concat([Buffer.from("II*\0"), Buffer.alloc(4000, 7)]);
  await donner(page, "photo.tif", tiff);
  verifier((await texte(page, "#illisible")).includes("TIFF"), quoi("photo.tif: the page does not say it cannot read a TIFF"));
  verifier((await telechargement(page, "image-ballon"))?.equals(tiff), quoi("photo.tif: ballon.BMP is not the file given"));
  await comparer(page, "photo.tif", tiff);
  verifier((await sans_apercu(page, "image-ballon")).includes("Pas d’aperçu"), quoi("photo.tif: no preview, and not said so in French"));

  // 108 MiB: the page answers a click while the programs work, i.e. after
  // all were given the picture and before any has ended its work (on the
  // clock the page and its workers share). Where the programs end before the
  // click comes at all, nothing is shown either way: the picture is given
  // again, ten times at most. The picture is large enough that the programs
  // work longer than a driven click takes to be answered (here some 200 ms
  // of work in Firefox against a click answered after 70 to 120).
  const grande = dessin(6144, 6144);
  let repondu = false;
  const vus = [];
  for (let essai = 0; essai < 10 && !repondu; ++essai) {
    await page.evaluate(() => {
      document.getElementById("resultats").dataset.etat = "attente";
      const explications = document.getElementById("explications");
      explications.open = false;
      window.reponse = null;
      explications.ontoggle = () => {
        window.reponse ??= performance.timeOrigin + performance.now();
      };
    });
    await page.donner_fichier(fichier_choisi("grande.BMP", grande));
    await jusqu_a(page, "en-cours", "fini");
    await page.cliquer("#explications summary");
    await jusqu_a(page, "fini");
    // When the click was answered and when the first program ended, in ms
    // from the last one's start.
    const vu = await page.evaluate((noms) => {
      const debut = Math.max(...noms.map((nom) => window.mesures[nom].debut));
      const fin = Math.min(...noms.map((nom) => window.mesures[nom].fin));
      return { reponse: window.reponse === null ? null : window.reponse - debut, fin: fin - debut };
    }, programmes.map((p) => p.nom));
    vus.push(vu.reponse === null ? `no answer (work ${Math.round(vu.fin)} ms)` : `${Math.round(vu.reponse)} of ${Math.round(vu.fin)} ms`);
    repondu = vu.reponse !== null && vu.reponse > 0 && vu.reponse < vu.fin;
  }
  verifier(repondu, quoi(`a click was not answered while the programs worked (answered at: ${vus.join(", ")})`));
  await comparer(page, "grande", grande);
  // Where a worker read the picture itself, its program's buffer took the
  // memory faulted in while it read (null: the page sent the bytes).
  const d_avance = await page.evaluate((noms) => noms.map((nom) => window.mesures[nom].memoire_d_avance), programmes.map((p) => p.nom));
  verifier(d_avance.every((servi) => servi !== false), quoi(`grande: a program's buffer was not in the memory faulted in ahead (${d_avance})`));

  // A newer picture while the programs work on the large one: only the
  // newer one's results are shown.
  await attente(page);
  await page.donner_fichier(fichier_choisi("grande.BMP", grande));
  await jusqu_a(page, "en-cours", "fini");
  await donner(page, "ballon.BMP", demo);
  await comparer(page, "apres_la_grande", demo);
  await sans_reseau(page, quoi("after the runs"));
  await page.fermer();

  // A browser that asks for English gets the page's own words in English,
  // the programs' lines as they are; the button switches, and says again in
  // the other language what the page had said.
  const anglaise = await navigateur.ouvrir({ ...PAR_DEFAUT, langue: "en-US" });
  verifier((await langue_de(anglaise)) === "en", quoi("an English browser does not get the page in English"));
  verifier((await texte(anglaise, "#titre-choix")) === "1. Choose a picture", quoi("the headings are not in English"));
  verifier((await texte(anglaise, "#etat")) === "No picture chosen.", quoi("the state line is not in English"));
  await donner(anglaise, "photo.tif", Buffer.concat([Buffer.from("II*\0"), Buffer.alloc(4000, 7)]));
  const pas_d_apercu = await sans_apercu(anglaise, "image-ballon");
  verifier(pas_d_apercu.includes("No preview"), quoi(`photo.tif: no preview, said in the English page as ${pas_d_apercu}`));
  const rayee = dessin(318, 240);
  await donner(anglaise, "ballon.BMP", rayee);
  verifier((await texte(anglaise, "#rayures")).includes("striped"), quoi("the stripes line is not in English"));
  await comparer(anglaise, "english", rayee);
  await accessible(anglaise, "in English");
  await anglaise.cliquer("#langue");
  verifier((await langue_de(anglaise)) === "fr", quoi("the button does not switch to French"));
  verifier((await texte(anglaise, "#titre-choix")) === "1. Choisir une image", quoi("the headings are not back in French"));
  verifier((await texte(anglaise, "#rayures")).includes("rayé"), quoi("the stripes line is not said again in French"));
  verifier((await texte(anglaise, "#etat")).startsWith("Terminé"), quoi("the state line is not said again in French"));
  await anglaise.fermer();

  // An engine without WebAssembly SIMD gets the programs built without it,
  // and the same results (where the driver can make the page believe so).
  const sans_simd = await navigateur.ouvrir({ ...PAR_DEFAUT, avant: "WebAssembly.validate = () => false;" });
  if (sans_simd) {
    verifier(!(await sans_simd.evaluate(() => window.mesures.simd)), quoi("sans_simd: the page still takes SIMD"));
    for (const [cas, octets] of [
      ["sans_simd_demo", demo],
      ["sans_simd_bourrage", dessin(318, 240)],
    ]) {
      await donner(sans_simd, "ballon.BMP", octets);
      await comparer(sans_simd, cas, octets);
    }
    await sans_simd.fermer();
  }

  // Where the engine has no OffscreenCanvas the page converts a picture on
  // its own thread; one replaced while it is decoded is not drawn once its
  // decode ends (held here until the newer picture is shown: the second
  // <img> to load is the conversion's, the first the size's look).
  const sans_toile = await navigateur.ouvrir({
    ...PAR_DEFAUT,
    avant: `{
      delete self.OffscreenCanvas;
      window.retenues = [];
      window.dessinees = [];
      let chargements = 0;
      const onload = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "onload");
      Object.defineProperty(HTMLImageElement.prototype, "onload", {
        configurable: true,
        get() { return onload.get.call(this); },
        set(f) {
          onload.set.call(this, ++chargements === 2 ? (e) => window.retenues.push(() => f(e)) : f);
        },
      });
      const dessiner = CanvasRenderingContext2D.prototype.drawImage;
      CanvasRenderingContext2D.prototype.drawImage = function (image, ...reste) {
        window.dessinees.push(image.naturalWidth);
        return dessiner.call(this, image, ...reste);
      };
    }`,
  });
  if (sans_toile) {
    await sans_toile.donner_fichier(fichier_choisi("remplacee.png", png(37, 12)));
    const retenue = await sans_toile.evaluate(async () => {
      for (let essai = 0; essai < 2000 && window.retenues.length === 0; ++essai) await new Promise((fin) => setTimeout(fin, 5));
      return window.retenues.length === 1;
    });
    verifier(retenue, quoi("sans_toile: the page never decoded the picture itself"));
    await donner(sans_toile, "ballon.BMP", demo);
    await comparer(sans_toile, "sans_toile_apres_la_remplacee", demo);
    const dessinees = await sans_toile.evaluate(async () => {
      window.retenues.pop()();
      await new Promise((fin) => setTimeout(fin, 200));
      return window.dessinees;
    });
    verifier(!dessinees.includes(37), quoi(`sans_toile: a replaced picture was still converted (drawn: ${dessinees})`));
    verifier((await texte(sans_toile, "#etat")).startsWith("Terminé"), quoi("sans_toile: the replaced picture changed the page"));
    await donner(sans_toile, "photo.png", png(36, 12));
    const converti = await telechargement(sans_toile, "image-ballon");
    verifier(converti !== null && champ(converti, 18) === 36 && champ(converti, 22) === 12, quoi("sans_toile: photo.png not converted on the page"));
    if (converti) await comparer(sans_toile, "sans_toile_convertie", converti);
    await sans_toile.fermer();
  }

  // A download the browser could not keep (its cap on the memory of Blobs
  // reached: here, reading one back fails) is not offered, and the page says
  // so; the programs' consoles and the pictures' previews stay.
  const sans_place = await navigateur.ouvrir({
    ...PAR_DEFAUT,
    avant: `{
      const slice = Blob.prototype.slice;
      Blob.prototype.slice = function (debut, ...reste) {
        const part = slice.call(this, debut, ...reste);
        if (debut === -1 && !(this instanceof File)) part.arrayBuffer = () => Promise.reject(new DOMException("", "NotReadableError"));
        return part;
      };
    }`,
  });
  if (sans_place) {
    await donner(sans_place, "ballon.BMP", demo);
    const etat = await texte(sans_place, "#etat");
    const perdues = programmes.map((p) => p.sortie).join(" et ");
    verifier(etat.includes(`pas eu la place de garder ${perdues}`), quoi(`sans_place: the state line does not say so: ${etat}`));
    verifier((await telechargement(sans_place, "image-ballon"))?.equals(demo), quoi("sans_place: ballon.BMP is not offered"));
    for (const programme of programmes) {
      verifier((await telechargement(sans_place, `image-${programme.nom}`)) === null, quoi(`sans_place: ${programme.sortie} is offered`));
      verifier((await console_de(sans_place, programme)).statut === 0, quoi(`sans_place: ${programme.nom}'s console is not shown`));
    }
    await apercus(sans_place);
    // A converted picture is a Blob of the page's too: one it could not keep
    // is neither offered nor given to the programs.
    await donner(sans_place, "photo.png", png(323, 200));
    const ligne = await texte(sans_place, "#etat");
    verifier(ligne.includes("pas eu la place de garder le BMP fait de cette image"), quoi(`sans_place: photo.png: the state line does not say so: ${ligne}`));
    verifier(await rien_d_offert(sans_place), quoi("sans_place: photo.png: a download is offered"));
    verifier(await consoles_vides(sans_place), quoi("sans_place: photo.png: a program ran on it"));
    await sans_place.fermer();
  }

  // Forced colours (a high-contrast theme, where the driver can set one):
  // both buttons keep an outline, which a border of none would lose, and
  // axe-core finds nothing, before and after a picture.
  const contraste = await navigateur.ouvrir({ ...PAR_DEFAUT, couleurs_forcees: true });
  if (contraste) {
    verifier(await contraste.evaluate(() => matchMedia("(forced-colors: active)").matches), quoi("contraste: the colours are not forced"));
    const bordures = await contraste.evaluate(() =>
      [...document.querySelectorAll(".bouton")].map((b) => `${getComputedStyle(b).borderTopStyle} ${getComputedStyle(b).borderTopWidth}`),
    );
    verifier(bordures.length === 2 && bordures.every((b) => !b.startsWith("none") && !b.endsWith(" 0px")), quoi(`contraste: a button has no outline (${bordures})`));
    await accessible(contraste, "in forced colours", true);
    await donner(contraste, "ballon.BMP", demo);
    await comparer(contraste, "contraste", demo);
    const cadres = await contraste.evaluate(() => [...document.querySelectorAll(".console")].map((c) => getComputedStyle(c).borderTopStyle));
    verifier(cadres.length > 0 && cadres.every((s) => s === "solid"), quoi(`contraste: a console has no frame (${cadres})`));
    await accessible(contraste, "in forced colours, after a picture", true);
    await contraste.fermer();
  }

  // A phone's width: the page fits it (in WebKit, the narrowest its window
  // goes); the demo again, for its screenshot.
  const telephone = await navigateur.ouvrir({ ...PAR_DEFAUT, largeur: 390, hauteur: 844 });
  await donner(telephone, "ballon.BMP", demo);
  await apercus(telephone);
  const { visible, large } = await telephone.evaluate(() => ({ visible: window.innerWidth, large: document.documentElement.scrollWidth }));
  verifier(visible <= (moteur === "webkit" ? 447 : 390), quoi(`the window is ${visible} pixels wide, not a phone's`));
  verifier(large <= visible, quoi(`the page is ${large} pixels wide on a ${visible}-pixel screen`));
  // A long file name, as the line says it while the programs work, wraps.
  const avec_un_long_nom = await telephone.evaluate(() => {
    dire(etat, "travail", `${"photo_de_vacances_".repeat(20)}.BMP`, 1234);
    return document.documentElement.scrollWidth;
  });
  verifier(avec_un_long_nom <= visible, quoi(`with a long file name the page is ${avec_un_long_nom} pixels wide on a ${visible}-pixel screen`));
  await capturer(telephone, "page_web_telephone");
  await telephone.fermer();
}

// ---- The benchmark ---------------------------------------------------------------
//
// Not a test: figures, and a failure only when a run in a page (or the
// floor's) fails.
// The page against the earlier page (--precedente: the page of an earlier
// commit, its index.html, where given) and the native programs, alternated
// in one run, as machines are noisy: in each round a freshly opened page
// gets its first picture, then the same page a later one, and the earlier
// page the same; after each of the page's pictures the native programs run
// on the same bytes from a folder in memory (tmpfs; on disk where none), once
// as they are and once with the kernel's huge pages off for them: their
// time is nearly all fresh memory faulted in, which huge pages make two or
// three times cheaper, as much as the machine's state allows. A program's
// page time runs from the picture sent to its worker to its output held on
// the page; "all" from the file chosen to every result offered, against the
// native runs one after the other, as a user at a terminal runs them. Each
// line gives the medians and quartiles, and the ratios of the medians: page
// / earlier page, page / native (with / without huge pages), beside the
// target. At 64 MiB the floor follows: the steps no run in a page goes
// without, timed alone in the page's tab in each arrangement known, the
// cheapest the floor "all" is judged by. Then a 200 MiB picture's peak
// memory in the browser's processes, over the page's idle memory, as a
// multiple of the picture, for each page.

function quartiles(valeurs) {
  const triees = [...valeurs].sort((a, b) => a - b);
  const rang = (q) => triees[Math.min(triees.length - 1, Math.floor(q * triees.length))];
  return { q1: rang(0.25), mediane: rang(0.5), q3: rang(0.75) };
}

function en_ms(q) {
  if (q === null) return "-".padEnd(17);
  const { q1, mediane, q3 } = q;
  return `${mediane.toFixed(0).padStart(5)} (${q1.toFixed(0)}-${q3.toFixed(0)})`.padEnd(17);
}

const rapport = (p, q) => (q === null ? "-" : (p.mediane / q.mediane).toFixed(2));

// A line of the benchmark's table: what it times (picture, when, run), the
// quartiles of the page `p`, of the earlier page `e` (null where there is
// none), of the native runs with and without huge pages `n` and `s`, the
// ratios, and `fin` in the last column.
function ligne_du_banc([nom, quand, run], p, e, n, s, fin) {
  console.log(
    `${nom.padEnd(7)} ${quand.padEnd(6)} ${run.padEnd(9)} ${en_ms(p)}${en_ms(e)}${en_ms(n)}${en_ms(s)}` +
      `${rapport(p, e).padEnd(9)}${`${rapport(p, n)} / ${rapport(p, s)}`.padEnd(14)}${fin}`,
  );
}

// A folder in memory for the native runs, or null where none is (no tmpfs).
function dossier_en_memoire() {
  try {
    const ici = fs.mkdtempSync("/dev/shm/ballon-web-");
    if (fs.statfsSync(ici).type !== 0x01021994) {
      fs.rmSync(ici, { recursive: true });
      return null;
    }
    process.on("exit", () => fs.rmSync(ici, { recursive: true, force: true }));
    return ici;
  } catch {
    return null;
  }
}

// Gives the page `octets` and checks that every program succeeded; the
// page's times: each program's, and "all", the page's whole run.
async function tour_de_page(page, nom, octets) {
  await donner(page, "ballon.BMP", octets);
  for (const programme of programmes) {
    const { statut, lignes } = await console_de(page, programme);
    verifier(statut === 0, `${moteur} ${nom} ${programme.nom}: exit status ${statut} in the page (${lignes.map((l) => l.texte).join(" / ")})`);
  }
  const mesures = await page.evaluate(() => window.mesures);
  return { ...Object.fromEntries(programmes.map((p) => [p.nom, mesures[p.nom].total])), all: mesures.page };
}

// Every native program on `octets`, from `ou`, in the order of round `tour`,
// each started by `lanceur` (the programs' own path for argument); "all",
// their times added.
function tour_natif(octets, ou, tour, lanceur) {
  const ordre = tour % 2 === 0 ? programmes : [...programmes].reverse();
  const durees = Object.fromEntries(ordre.map((programme) => [programme.nom, natif(lanceur(programme), octets, ou).duree]));
  return { ...durees, all: Object.values(durees).reduce((somme, duree) => somme + duree, 0) };
}

// The two ways the native programs are started: as they are, and through
// --sans-pages-enormes (a program that turns the kernel's transparent huge
// pages off for what it starts, then starts it), where given.
const lanceurs = {
  avec: (programme) => programme,
  ...(options["sans-pages-enormes"] && {
    sans: (programme) => ({ ...programme, chemin: options["sans-pages-enormes"], arguments: [programme.chemin] }),
  }),
};

// The memory of this process's descendants (the browser's processes), in
// bytes: each one's proportional share, so that shared pages count once.
function memoire_du_navigateur() {
  const parents = new Map();
  for (const pid of fs.readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      parents.set(Number(pid), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // gone meanwhile
    }
  }
  const descend = (pid) => {
    for (let p = parents.get(pid); p !== undefined && p > 1; p = parents.get(p)) if (p === process.pid) return true;
    return false;
  };
  let total = 0;
  for (const pid of parents.keys()) {
    if (!descend(pid)) continue;
    try {
      const pss = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
      if (pss) total += Number(pss[1]) * 1024;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

// The most a 200 MiB picture may take in each engine, as a multiple of it.
const PIC_VISE = { chromium: 5, firefox: 4.5 };

// A 200 MiB picture's peak memory in the page at `adresse`, named `qui`.
async function memoire(navigateur, qui, adresse) {
  const octets = dessin(8360, 8360); // 200 MiB, rows without padding
  const page = await navigateur.ouvrir({ ...PAR_DEFAUT, adresse });
  await new Promise((fin) => setTimeout(fin, 2000));
  const repos = memoire_du_navigateur();
  let pic = repos;
  let mesurer = true;
  const releve = (async () => {
    while (mesurer) {
      pic = Math.max(pic, memoire_du_navigateur());
      await new Promise((fin) => setTimeout(fin, 20));
    }
  })();
  let apres;
  try {
    await dans_le_delai(tour_de_page(page, "200 MiB", octets), 120000, `${qui}'s 200 MiB picture`);
    await new Promise((fin) => setTimeout(fin, 3000)); // the previews, and what is freed
    mesurer = false;
    await releve;
    apres = memoire_du_navigateur();
  } finally {
    mesurer = false;
    await fermer_sans_attendre(() => page.fermer());
  }
  const fois = (m) => (m - repos) / octets.length;
  const vise = PIC_VISE[moteur];
  const cible = qui === "page" && vise ? `(target <= ${vise} ${fois(pic) <= vise ? "met" : "missed"})` : "";
  console.log(
    `${moteur} 200 MiB, ${qui}: idle ${(repos / 2 ** 20).toFixed(0)} MiB; peak +${((pic - repos) / 2 ** 20).toFixed(0)} MiB = ` +
      `${fois(pic).toFixed(2)} x the picture ${cible}; 3 s after the run +${((apres - repos) / 2 ** 20).toFixed(0)} MiB = ` +
      `${fois(apres).toFixed(2)} x (the pictures offered for download are kept)`,
  );
}

// The floor under "all": the steps the page cannot do without, timed in
// the page's own tab without the programs, in each arrangement known of
// them. A worker per program, made ahead as the page's are, gets the
// picture's bytes, copies them into a fresh WebAssembly memory, as a
// program's read does, and makes a Blob of that memory, as a program's
// output is made; the page reads each Blob back, as it does an output
// before it offers it, and the workers end; from the file chosen to every
// Blob held whole. The bytes come: in four slices read at once by each
// worker ("slices"); through a byte stream's reader, into a reused buffer,
// by each ("stream"); or read once in four slices by the first worker,
// which keeps a copy and hands each slice, transferred, to the others
// through a channel ("relayed"). Left out: the filter's own pass, the
// previews and what the module does besides.
const AGENCEMENTS = ["slices", "stream", "relayed"];

function plancher_dans_la_page() {
  const code = `"use strict";
const memoire = new WebAssembly.Memory({ initial: 256 });
let canal = null;
self.onmessage = async ({ data }) => {
  try {
    canal = data.canal;
    const { ballon, agencement, premier } = data;
    const tas = dans_le_tas(ballon.size);
    if (agencement === "stream") await par_le_flux(ballon, tas);
    else if (agencement === "slices" || premier) await par_tranches(ballon, tas, agencement === "relayed" ? data.autres : []);
    else await relayees(ballon.size, tas);
    self.postMessage(new Blob([tas]));
  } catch (erreur) {
    self.postMessage(String(erreur));
  }
};
function dans_le_tas(taille) {
  const manque = Math.ceil(taille / 65536) - memoire.buffer.byteLength / 65536;
  if (manque > 0) memoire.grow(manque);
  return new Uint8Array(memoire.buffer, 0, taille);
}
async function par_tranches(ballon, tas, autres) {
  const pas = Math.ceil(ballon.size / 4);
  const debuts = [];
  for (let debut = 0; debut < ballon.size; debut += pas) debuts.push(debut);
  await Promise.all(debuts.map(async (debut) => {
    const partie = new Uint8Array(await ballon.slice(debut, debut + pas).arrayBuffer());
    tas.set(partie, debut);
    autres.forEach((port, i) => {
      const donnee = i === autres.length - 1 ? partie : partie.slice();
      port.postMessage({ debut, partie: donnee }, [donnee.buffer]);
    });
  }));
}
async function par_le_flux(ballon, tas) {
  const lecteur = ballon.stream().getReader({ mode: "byob" });
  let tampon = new ArrayBuffer(4 * 2 ** 20);
  for (let ou = 0; ; ) {
    const { value, done } = await lecteur.read(new Uint8Array(tampon));
    if (done) return;
    tas.set(value, ou);
    ou += value.length;
    tampon = value.buffer;
  }
}
function relayees(taille, tas) {
  let recus = 0;
  return new Promise((fin) => {
    canal.onmessage = ({ data: { debut, partie } }) => {
      tas.set(partie, debut);
      recus += partie.length;
      if (recus === taille) fin();
    };
  });
}`;
  const travailleur = () => {
    const url = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
    const nouveau = new Worker(url);
    URL.revokeObjectURL(url);
    return nouveau;
  };
  const champ = Object.assign(document.createElement("input"), { type: "file", id: "plancher" });
  document.body.append(champ);
  window.plancher = null;
  const un_par_programme = () => programmes.map(() => travailleur());
  let prets = un_par_programme();
  champ.addEventListener("change", async () => {
    const debut = performance.now();
    const fichier = champ.files[0];
    const agencement = window.agencement;
    const pris = prets;
    prets = un_par_programme();
    // The first worker's end of a channel to each of the others.
    const canaux = pris.slice(1).map(() => new MessageChannel());
    await Promise.all(
      pris.map(
        (un, i) =>
          new Promise((fin, echec) => {
            un.onmessage = ({ data: blob }) => {
              if (blob instanceof Blob)
                blob
                  .slice(-1)
                  .arrayBuffer()
                  .then(() => un.terminate())
                  .then(fin, echec);
              else echec(new Error(blob));
            };
            un.onerror = (erreur) => echec(new Error(erreur.message));
            const ports = i === 0 ? canaux.map((c) => c.port1) : [canaux[i - 1].port2];
            const message = { ballon: fichier, agencement, premier: i === 0, autres: i === 0 ? ports : [], canal: i === 0 ? null : ports[0] };
            un.postMessage(message, ports);
          }),
      ),
    ).then(
      () => (window.plancher = performance.now() - debut),
      (erreur) => (window.plancher = String(erreur)),
    );
    champ.value = "";
  });
}

// The floor's time in the arrangement `agencement`, in the tab `page`, on
// the picture at `chemin`.
async function tour_du_plancher(page, chemin, agencement) {
  if (!(await page.evaluate(() => "plancher" in window))) await page.injecter(`(${plancher_dans_la_page.toString()})()`);
  await page.evaluate((agencement) => {
    window.plancher = null;
    window.agencement = agencement;
  }, agencement);
  await page.donner_fichier(chemin, "#plancher");
  const duree = await page.evaluate(async () => {
    while (window.plancher === null) await new Promise((fin) => setTimeout(fin, 5));
    return window.plancher;
  });
  verifier(typeof duree === "number", `${moteur} the floor's run (${agencement}): ${duree}`);
  return typeof duree === "number" ? duree : NaN;
}

// A freshly opened page at `adresse`: its first picture and a later one,
// each followed, where `avec_natifs`, by the native runs, both ways, in the
// order of `tour`; then, where `avec_plancher`, the floor's arrangements in
// its tab. Firefox's tab now and then stops answering soon after it opened
// (see moteur_firefox): a page that does not end in a minute is given up,
// its tab closed.
async function manche_d_une_page(navigateur, adresse, nom, octets, tour, ou, avec_natifs, avec_plancher) {
  const page = await navigateur.ouvrir({ ...PAR_DEFAUT, adresse });
  const manche = {};
  try {
    await new Promise((fin) => setTimeout(fin, 1000)); // a user takes longer to pick a file
    for (const quand of ["first", "later"]) {
      const mesure = await dans_le_delai(tour_de_page(page, nom, octets), 60000, `the page's ${quand} picture`);
      manche[quand] = { page: mesure, natifs: {} };
      if (avec_natifs)
        for (const [comment, lanceur] of Object.entries(lanceurs)) manche[quand].natifs[comment] = tour_natif(octets, ou, tour, lanceur);
    }
    if (avec_plancher) {
      const chemin = fichier_choisi(nom, octets);
      manche.plancher = {};
      const ordre = tour % 2 === 0 ? AGENCEMENTS : [...AGENCEMENTS].reverse();
      for (const agencement of ordre)
        manche.plancher[agencement] = await dans_le_delai(tour_du_plancher(page, chemin, agencement), 60000, `the floor's run (${agencement})`);
    }
  } finally {
    await fermer_sans_attendre(() => page.fermer());
  }
  return manche;
}

async function banc(navigateur) {
  const tours = Number(options.tours ?? 15);
  const ou = dossier_en_memoire() ?? dossier;
  const precedente = options.precedente && fs.existsSync(options.precedente) ? pathToFileURL(options.precedente).href : null;
  if (ou === dossier) console.log("no tmpfs at /dev/shm: the native programs are timed on disk");
  if (!precedente) console.log(`no earlier page ${options.precedente ? `at ${options.precedente}` : "was given (--precedente)"}: the page is timed alone`);
  if (!lanceurs.sans) console.log("no --sans-pages-enormes: the native programs are timed with huge pages only");
  console.log(`${moteur}, ${tours} rounds; ms as median (quartiles); ratios of the medians`);
  console.log(
    "picture when   run       page             earlier page     native           native, no THP   / earlier / native (no THP) target",
  );
  for (const [nom, octets, grande] of [
    ["1 MiB", dessin(592, 592), false],
    ["64 MiB", dessin(4736, 4736), true],
  ]) {
    for (const programme of programmes) natif(programme, octets); // the first runs warm the caches
    const releves = { first: [], later: [] };
    const anciens = { first: [], later: [] };
    const natifs = { avec: [], sans: [] };
    const planchers = Object.fromEntries(AGENCEMENTS.map((a) => [a, []]));
    for (let tour = 0; tour < tours; ++tour) {
      // The native runs and the floor with the page's own rounds.
      const pages = [{ adresse: adresse_de_la_page, releve: releves, la_notre: true }];
      if (precedente) pages.push({ adresse: precedente, releve: anciens, la_notre: false });
      if (tour % 2 === 1) pages.reverse();
      for (const une of pages) {
        const manche = await en_trois_essais(
          () => manche_d_une_page(navigateur, une.adresse, nom, octets, tour, ou, une.la_notre, une.la_notre && grande),
          onglet_remplace,
        );
        for (const quand of ["first", "later"]) {
          une.releve[quand].push(manche[quand].page);
          if (une.la_notre) for (const comment of Object.keys(lanceurs)) natifs[comment].push(manche[quand].natifs[comment]);
        }
        if (une.la_notre && grande) for (const a of AGENCEMENTS) planchers[a].push(manche.plancher[a]);
      }
    }
    const q = (releve, run) => (releve.length === 0 ? null : quartiles(releve.map((r) => r[run])));
    for (const quand of ["first", "later"])
      for (const run of [...programmes.map((p) => p.nom), "all"]) {
        const p = q(releves[quand], run);
        const e = q(anciens[quand], run);
        // The earlier page is the target's measure: a page quicker than the
        // native programs depends on how the kernel hands out memory.
        const vise = run !== "all" || e === null ? null : grande ? 0.85 : 1;
        const cible = vise === null ? "-" : `<= ${vise.toFixed(2)} of the earlier ${p.mediane / e.mediane <= vise ? "met" : "missed"}`;
        ligne_du_banc([nom, quand, run], p, e, q(natifs.avec, run), q(natifs.sans, run), cible);
      }
    if (grande) {
      const medianes = AGENCEMENTS.map((a) => [a, quartiles(planchers[a])]);
      const [moins_cher, plancher] = medianes.reduce((m, a) => (a[1].mediane < m[1].mediane ? a : m));
      for (const [agencement, quart] of medianes)
        ligne_du_banc([nom, "floor", agencement], quart, null, q(natifs.avec, "all"), q(natifs.sans, "all"),
          agencement === moins_cher ? "the floor: the cheapest arrangement (see HACKING)" : "-");
      for (const quand of ["first", "later"]) {
        const r = q(releves[quand], "all").mediane / plancher.mediane;
        console.log(`${nom.padEnd(7)} ${quand.padEnd(6)} all / floor: ${r.toFixed(2)} (target <= 1.15 ${r <= 1.15 ? "met" : "missed"})`);
      }
    }
  }
  await en_trois_essais(() => memoire(navigateur, "page", adresse_de_la_page), onglet_remplace);
  if (precedente) await en_trois_essais(() => memoire(navigateur, "earlier page", precedente), onglet_remplace);
}

// ---- The run ---------------------------------------------------------------------

const navigateur = await { chromium: moteur_chromium, firefox: moteur_firefox, webkit: moteur_webkit }[moteur]();
try {
  if (options.banc) {
    await banc(navigateur);
    // Timings of a page that failed are no timings.
    if (echecs > 0) process.exitCode = 1;
  } else {
    try {
      await essais(navigateur);
    } catch (erreur) {
      // WebKit's MiniBrowser now and then ends on its own mid-run (once a
      // crash of its compositor in the software renderer), and a Firefox tab
      // stops answering (see moteur_firefox): a run either ends before any
      // check failed is run once more, in a browser started again (WebKit)
      // or in tabs opened anew (Firefox).
      if (moteur === "chromium" || echecs > 0) throw erreur;
      console.log(`${moteur}: ${erreur.message || erreur.name || erreur}; the table is run once more`);
      await essais(navigateur);
    }
    const ou = `${moteur}${origine ? ", over HTTP" : ", from disk"}`;
    console.log(echecs === 0 ? `the page gives what the programs give, in ${ou}` : `${echecs} check(s) failed in ${ou}`);
    if (echecs > 0) process.exitCode = 1;
  }
} finally {
  await navigateur.fermer();
}
