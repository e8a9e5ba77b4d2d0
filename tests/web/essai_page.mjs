// The web page as a user's browser opens it: from file://, in headless
// Chromium (the system's, driven by playwright-core, with no flag that
// loosens what a file page may do). A table of pictures goes through the
// page; for each, both programs' downloads must be byte for byte what the
// native programs write from the same ballon.BMP, and their console lines
// and exit status the same. The page must be usable with the keyboard alone,
// labelled for a screen reader, answer a click while the programs work, and
// fit a 390-pixel-wide screen; screenshots of it go to --captures.
//
// With --banc, no test: the page's run at 1 and 64 MiB against the native
// program's, as a ratio, with its target at 64 MiB.
//
//   node essai_page.mjs --page=.../index.html --modules=.../node_modules --chromium=PATH
//        --azurpass=NATIVE --ocrepass=NATIVE --dessinateur=DRAWER [--captures=DIR] [--banc]
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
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
for (const requise of ["page", "modules", "azurpass", "ocrepass", "dessinateur", { chromium: "chromium", firefox: "firefox", webkit: "minibrowser" }[moteur]])
  if (!options[requise]) throw new Error(`--${requise} is missing`);
const exiger = createRequire(path.join(options.modules, "/"));
const axe = exiger("axe-core");

const dossier = fs.mkdtempSync(path.join(os.tmpdir(), "ballon-web-"));
process.on("exit", () => fs.rmSync(dossier, { recursive: true, force: true }));

const programmes = [
  { nom: "azurpass", chemin: options.azurpass, sortie: "ballon_bleu.BMP" },
  { nom: "ocrepass", chemin: options.ocrepass, sortie: "ballon_jaune.BMP" },
];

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

// A one-colour PNG of `largeur` x `hauteur` pixels, one bit a pixel: a small
// file for a huge picture.
function png_uni(largeur, hauteur) {
  const ligne = Math.ceil(largeur / 8) + 1;
  return fichier_png(largeur, hauteur, 1, 0, Buffer.alloc(ligne * hauteur)); // 1 bit a pixel, grey
}

// ---- The native programs -------------------------------------------------------

// Runs `programme` in a fresh folder on `octets` as ballon.BMP, standard input
// closed to it, as a user runs it from a script.
function natif(programme, octets) {
  const ici = fs.mkdtempSync(path.join(dossier, "natif-"));
  fs.writeFileSync(path.join(ici, "ballon.BMP"), octets);
  const debut = process.hrtime.bigint();
  const r = spawnSync(programme.chemin, [], { cwd: ici, stdio: ["ignore", "pipe", "pipe"] });
  const duree = Number(process.hrtime.bigint() - debut) / 1e6;
  const sortie = path.join(ici, programme.sortie);
  const resultat = fs.existsSync(sortie) ? fs.readFileSync(sortie) : null;
  fs.rmSync(ici, { recursive: true });
  return { statut: r.status, sortie: r.stdout.toString("latin1"), erreurs: r.stderr.toString("latin1"), resultat, duree };
}

// ---- The page ------------------------------------------------------------------

async function ouvrir(navigateur, largeur, hauteur, locale = "fr-FR") {
  const page = await navigateur.newPage({ viewport: { width: largeur, height: hauteur }, locale });
  page.on("pageerror", (erreur) => verifier(false, `the page threw: ${erreur.message}`));
  // The picture never leaves the machine: the page asks for nothing but its
  // own files and Blobs.
  page.on("request", (requete) => {
    if (!/^(file|blob|data):/.test(requete.url())) verifier(false, `the page asked for ${requete.url()}`);
  });
  await page.goto(pathToFileURL(options.page).href);
  return page;
}

// A file named `nom` holding `octets`, as a user picks it.
function fichier_choisi(nom, octets) {
  const chemin = path.join(fs.mkdtempSync(path.join(dossier, "choisi-")), nom);
  fs.writeFileSync(chemin, octets);
  return chemin;
}

// Gives the page `octets` as a file named `nom` through its file field, and
// waits until both programs are done.
async function donner(page, nom, octets, choix = null) {
  await page.evaluate(() => {
    document.getElementById("resultats").dataset.etat = "attente";
  });
  const fichier = fichier_choisi(nom, octets);
  if (choix) await choix.setFiles(fichier);
  else await page.setInputFiles("#fichier", fichier);
  await page.waitForFunction(() => document.getElementById("resultats").dataset.etat === "fini", null, {
    timeout: 120000,
  });
}

// Waits until the three pictures are drawn.
async function apercus(page) {
  await page.waitForFunction(() => [...document.querySelectorAll(".cadre canvas")].every((c) => !c.hidden));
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
async function console_de(page, programme) {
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

// axe-core's rules on the page as it stands (`etat`): any violation fails.
// Its script goes in through the driver, which the page's policy leaves be.
async function accessible(page, etat) {
  await page.evaluate(axe.source);
  const violations = await page.evaluate(async () => (await window.axe.run()).violations.map((v) => `${v.id} (${v.nodes.length})`));
  verifier(violations.length === 0, `${etat}: axe-core finds ${violations.join(", ")}`);
}

// The page's policy forbids the network: a request a script of its would
// make is refused by the browser itself, which says so.
async function politique_sans_reseau(page, quoi) {
  const refus = await page.evaluate(
    () =>
      new Promise((resoudre) => {
        document.addEventListener("securitypolicyviolation", (e) => resoudre(e.effectiveDirective), { once: true });
        fetch("http://127.0.0.1:9/").catch(() => {});
        setTimeout(() => resoudre(null), 5000);
      }),
  );
  verifier(refus === "connect-src", `${quoi}: a request to the network was not refused by the page's policy (${refus})`);
}

// Checks that the page's results for the picture it read, `lu`, are the
// native programs' on the same bytes.
async function comparer(page, cas, lu) {
  for (const programme of programmes) {
    const attendu = natif(programme, lu);
    const vu = await console_de(page, programme);
    const quoi = `${cas} ${programme.nom}`;
    verifier(vu.statut === attendu.statut, `${quoi}: exit status ${vu.statut}, natively ${attendu.statut}`);
    verifier(texte_du_flux(vu.lignes, "sortie") === attendu.sortie, `${quoi}: standard output differs`);
    verifier(texte_du_flux(vu.lignes, "erreurs") === attendu.erreurs, `${quoi}: standard error differs`);
    const resultat = await telechargement(page, `image-${programme.nom}`);
    verifier(
      (resultat === null && attendu.resultat === null) || (resultat && attendu.resultat && resultat.equals(attendu.resultat)),
      `${quoi}: ${programme.sortie} is not the native program's`,
    );
  }
}

async function essais(navigateur) {
  const page = await ouvrir(navigateur, 1280, 1000);
  verifier((await page.getAttribute("html", "lang")) === "fr", "the page is not in French");
  verifier(
    await page.evaluate(() => [...document.querySelectorAll("canvas")].every((c) => c.getAttribute("role") === "img" && c.ariaLabel)),
    "a picture has no text for a screen reader",
  );
  verifier((await page.getAttribute("#etat", "role")) === "status", "the state line is not a live status");
  await accessible(page, "empty");
  const noms = await page.evaluate(() => [...document.querySelectorAll("a.telecharger")].map((a) => a.ariaLabel));
  verifier(
    noms.length === 3 && new Set(noms).size === 3 && noms.every((nom, i) => nom.includes(["ballon.BMP", "ballon_bleu.BMP", "ballon_jaune.BMP"][i])),
    `the download links are not named after their files: ${noms}`,
  );
  await politique_sans_reseau(page, "chromium");

  // The keyboard alone reaches the file field and opens the file chooser.
  let atteint = false;
  for (let i = 0; i < 10 && !atteint; ++i) {
    await page.keyboard.press("Tab");
    atteint = await page.evaluate(() => document.activeElement?.id === "fichier");
  }
  verifier(atteint, "the file field cannot be reached with Tab");
  const [choix] = await Promise.all([page.waitForEvent("filechooser"), page.keyboard.press("Space")]);

  const demo = dessin();
  await donner(page, "ballon.BMP", demo, choix);
  verifier((await telechargement(page, "image-ballon")).equals(demo), "demo: ballon.BMP is not the file given");
  await comparer(page, "demo", demo);
  await apercus(page);
  await accessible(page, "after a success");
  if (options.captures) {
    fs.mkdirSync(options.captures, { recursive: true });
    await page.screenshot({ path: path.join(options.captures, "page_web.png"), fullPage: true });
  }

  // The sample picture, in one click.
  await page.evaluate(() => {
    document.getElementById("resultats").dataset.etat = "attente";
  });
  await page.click("#exemple");
  await page.waitForFunction(() => document.getElementById("resultats").dataset.etat === "fini", null, { timeout: 120000 });
  verifier((await telechargement(page, "image-ballon")).equals(demo), "exemple: ballon.BMP is not the sample picture");
  await comparer(page, "exemple", demo);

  // BMP files go in byte for byte, odd ones included.
  const plus_court = Buffer.from(dessin(64, 48));
  plus_court.writeUInt32LE(plus_court.length + 1000, 2);
  const png_renomme = Buffer.alloc(7381, 0x42);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52]).copy(png_renomme);
  for (const [cas, octets] of [
    ["bourrage", dessin(318, 240)],
    ["png_renomme", png_renomme],
    ["plus_court_que_sa_taille", plus_court],
  ]) {
    await donner(page, "ballon.BMP", octets);
    verifier((await telechargement(page, "image-ballon")).equals(octets), `${cas}: ballon.BMP is not the file given`);
    verifier(await page.isHidden("#conversion"), `${cas}: the page says it converted a BMP`);
    // Only rows with padding come out striped, and the page says so before.
    verifier((await page.isHidden("#rayures")) === (cas !== "bourrage"), `${cas}: the stripes line is wrong`);
    if (cas === "png_renomme") await accessible(page, "after the programs' refusal");
    if (cas === "bourrage")
      verifier((await page.textContent("#rayures")).includes("318 pixels"), "bourrage: the stripes line does not say the width");
    await comparer(page, cas, octets);
  }

  // An empty file: both programs succeed on it, and the page says there is
  // nothing to see rather than that two pictures are ready.
  await donner(page, "vide.BMP", Buffer.alloc(0));
  await comparer(page, "vide", Buffer.alloc(0));
  verifier((await page.textContent("#etat")).includes("vide"), "vide: the state line does not say the file was empty");

  // A file dropped anywhere on the page, not only on the drop box, is run,
  // and the browser is kept from opening it in the page's place.
  const empeche = await page.evaluate(async (base64) => {
    document.getElementById("resultats").dataset.etat = "attente";
    const octets = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfert = new DataTransfer();
    transfert.items.add(new File([octets], "depose.BMP"));
    const evenement = new DragEvent("drop", { dataTransfer: transfert, bubbles: true, cancelable: true });
    document.querySelector("h1").dispatchEvent(evenement);
    return evenement.defaultPrevented;
  }, demo.toString("base64"));
  verifier(empeche, "a drop outside the drop box is left to the browser");
  await page.waitForFunction(() => document.getElementById("resultats").dataset.etat === "fini", null, { timeout: 120000 });
  await comparer(page, "depose", demo);

  // Any other picture: made a 24-bit BMP first, 3 columns at most cropped,
  // transparency on white; the programs then run on that.
  await donner(page, "photo.png", png(323, 200));
  const converti = await telechargement(page, "image-ballon");
  verifier(converti !== null && converti.subarray(0, 2).toString() === "BM", "photo.png: no BMP made of it");
  if (converti) {
    verifier(champ(converti, 18) === 320 && champ(converti, 22) === 200, "photo.png: not 320 x 200 once converted");
    verifier(converti.readUInt16LE(28) === 24 && champ(converti, 2) === converti.length, "photo.png: not a whole 24-bit BMP");
    const coin = 54 + 199 * 320 * 3; // the top left pixel: the last row, bottom up
    verifier(converti.subarray(coin, coin + 3).equals(Buffer.from([255, 255, 255])), "photo.png: transparency is not white");
    await comparer(page, "photo.png", converti);
  }
  verifier(!(await page.isHidden("#conversion")), "photo.png: the page does not say it converted it");

  // A large photo is decoded and converted away from the page's thread: no
  // task of its lasts a quarter of a second, where the conversion alone,
  // made there, took more.
  await page.evaluate(() => {
    window.taches = [];
    new PerformanceObserver((liste) => {
      for (const tache of liste.getEntries()) window.taches.push(tache.duration);
    }).observe({ type: "longtask" });
  });
  await donner(page, "grande_photo.png", png(6000, 4000));
  const plus_longue = await page.evaluate(() => Math.max(0, ...window.taches));
  verifier(plus_longue < 250, `grande_photo.png: the page's thread was held ${Math.round(plus_longue)} ms`);
  verifier((await page.textContent("#conversion")).includes("6000"), "grande_photo.png: not converted");

  // Beyond the page's limit, a picture is refused before it is decoded at
  // full size, with a line that gives the limit; beyond what the browser's
  // canvas can draw, it is refused rather than read back black. Nothing is
  // offered, and the programs do not run.
  for (const [cas, nom, octets, dit] of [
    ["20000x20000", "immense.png", png_uni(20000, 20000), "256 Mio"],
    ["bmp_de_2_Gio", "immense.BMP", Buffer.concat([Buffer.from("BM"), Buffer.from([0xf0, 0xff, 0xff, 0x7f]), Buffer.alloc(48)]), "256 Mio"],
    ["100000x8", "panorama.png", png_uni(100000, 8), "pas pu dessiner"],
  ]) {
    await donner(page, nom, octets);
    verifier((await page.textContent("#etat")).includes(dit), `${cas}: the page does not refuse it saying "${dit}": ${await page.textContent("#etat")}`);
    verifier(await page.evaluate(() => [...document.querySelectorAll("a.telecharger")].every((a) => a.hidden)), `${cas}: a download is offered`);
    verifier(await page.evaluate(() => [...document.querySelectorAll(".console")].every((c) => c.textContent === "")), `${cas}: the programs ran`);
  }
  await accessible(page, "after the page's refusal");

  // A file the browser cannot read as a picture goes to the programs as it
  // is, and the page says what it seems to be.
  const tiff = Buffer.concat([Buffer.from("II*\0"), Buffer.alloc(4000, 7)]);
  await donner(page, "photo.tif", tiff);
  verifier((await page.textContent("#illisible")).includes("TIFF"), "photo.tif: the page does not say it cannot read a TIFF");
  await comparer(page, "photo.tif", tiff);

  // 64 MiB: the page answers a click while the programs work, i.e. after
  // both were given the picture and before either has ended its work (on the
  // clock the page and its workers share). Where the
  // programs end before the click comes at all, nothing is shown either way:
  // the picture is given again, three times at most.
  const grande = dessin(4736, 4736);
  let repondu = false;
  for (let essai = 0; essai < 3 && !repondu; ++essai) {
    await page.evaluate(() => {
      document.getElementById("resultats").dataset.etat = "attente";
      const explications = document.getElementById("explications");
      explications.open = false;
      window.reponse = null;
      explications.ontoggle = () => {
        window.reponse ??= performance.timeOrigin + performance.now();
      };
    });
    await page.setInputFiles("#fichier", fichier_choisi("grande.BMP", grande));
    await page.waitForFunction(() => document.getElementById("resultats").dataset.etat === "en-cours");
    await page.click("#explications summary");
    await page.waitForFunction(() => document.getElementById("resultats").dataset.etat === "fini", null, {
      timeout: 120000,
    });
    repondu = await page.evaluate(
      () =>
        window.reponse !== null &&
        window.reponse > Math.max(window.mesures.azurpass.debut, window.mesures.ocrepass.debut) &&
        window.reponse < Math.min(window.mesures.azurpass.fin, window.mesures.ocrepass.fin),
    );
  }
  verifier(repondu, "a click was not answered while the programs worked");
  await comparer(page, "grande", grande);

  // A newer picture while the programs work on the large one: only the
  // newer one's results are shown.
  await page.evaluate(() => {
    document.getElementById("resultats").dataset.etat = "attente";
  });
  await page.setInputFiles("#fichier", fichier_choisi("grande.BMP", grande));
  await page.waitForFunction(() => document.getElementById("resultats").dataset.etat === "en-cours");
  await donner(page, "ballon.BMP", demo);
  await comparer(page, "apres_la_grande", demo);
  await page.close();

  // A browser that asks for English gets the page's own words in English,
  // the programs' lines as they are; the button switches, and says again in
  // the other language what the page had said.
  const anglaise = await ouvrir(navigateur, 1280, 1000, "en-US");
  verifier((await anglaise.getAttribute("html", "lang")) === "en", "an English browser does not get the page in English");
  verifier((await anglaise.textContent("#titre-choix")) === "1. Choose a picture", "the headings are not in English");
  verifier((await anglaise.textContent("#etat")) === "No picture chosen.", "the state line is not in English");
  const rayee = dessin(318, 240);
  await donner(anglaise, "ballon.BMP", rayee);
  verifier((await anglaise.textContent("#rayures")).includes("striped"), "the stripes line is not in English");
  await comparer(anglaise, "english", rayee);
  await accessible(anglaise, "in English");
  await anglaise.click("#langue");
  verifier((await anglaise.getAttribute("html", "lang")) === "fr", "the button does not switch to French");
  verifier((await anglaise.textContent("#titre-choix")) === "1. Choisir une image", "the headings are not back in French");
  verifier((await anglaise.textContent("#rayures")).includes("rayé"), "the stripes line is not said again in French");
  verifier((await anglaise.textContent("#etat")).startsWith("Terminé"), "the state line is not said again in French");
  await anglaise.close();

  // A phone's width: the page fits it; the demo again, for its screenshot.
  const telephone = await ouvrir(navigateur, 390, 844);
  await donner(telephone, "ballon.BMP", demo);
  await apercus(telephone);
  verifier(
    await telephone.evaluate(() => document.documentElement.scrollWidth <= 390),
    "the page is wider than a 390-pixel screen",
  );
  if (options.captures)
    await telephone.screenshot({ path: path.join(options.captures, "page_web_telephone.png"), fullPage: true });
  await telephone.close();
}

// ---- The benchmark ---------------------------------------------------------------

function mediane(valeurs) {
  const triees = [...valeurs].sort((a, b) => a - b);
  return triees[Math.floor(triees.length / 2)];
}

// Each row: the page's time and the native one, as medians of five rounds,
// and their ratio. A program's page time runs from the picture sent to its
// worker (whose module is made ahead, as the page makes it) to its results
// back on the page's thread; "both" runs from the file chosen to both
// results shown, against the two native runs one after the other, as a user
// at a terminal runs them. The target is reported, not enforced: the
// machines are shared and noisy.
async function banc(navigateur) {
  const page = await ouvrir(navigateur, 1280, 1000);
  const tours = 5;
  console.log("picture   run        page (ms)   native (ms)   ratio   target");
  for (const [nom, octets, cible] of [
    ["1 MiB", dessin(592, 592), null],
    ["64 MiB", dessin(4736, 4736), 3],
  ]) {
    for (const programme of programmes) natif(programme, octets); // the first runs warm the caches
    const lignes = { azurpass: [], ocrepass: [], both: [] };
    for (let tour = 0; tour < tours; ++tour) {
      await donner(page, "ballon.BMP", octets);
      for (const programme of programmes) {
        const { statut, lignes } = await console_de(page, programme);
        verifier(statut === 0, `${nom} ${programme.nom}: exit status ${statut} in the page (${lignes.map((l) => l.texte).join(" / ")})`);
      }
      const mesures = await page.evaluate(() => window.mesures);
      const ordre = tour % 2 === 0 ? programmes : [...programmes].reverse();
      const natives = Object.fromEntries(ordre.map((programme) => [programme.nom, natif(programme, octets).duree]));
      for (const programme of programmes) lignes[programme.nom].push([mesures[programme.nom].total, natives[programme.nom]]);
      lignes.both.push([mesures.page, natives.azurpass + natives.ocrepass]);
    }
    for (const [run, paires] of Object.entries(lignes)) {
      const rapport = mediane(paires.map(([p, n]) => p / n));
      const verdict = cible === null ? "-" : `<= ${cible} ${rapport <= cible ? "met" : "missed"}`;
      console.log(
        `${nom.padEnd(9)} ${run.padEnd(10)} ${mediane(paires.map(([p]) => p)).toFixed(1).padStart(9)}` +
          `   ${mediane(paires.map(([, n]) => n)).toFixed(1).padStart(11)}   ${rapport.toFixed(2).padStart(5)}   ${verdict}`,
      );
    }
  }
  await page.close();
}

// ---- Firefox and WebKit -----------------------------------------------------------
//
// The same pictures through the page in the other engines, driven as a user
// would drive them: a file given to the file field, the sample's button
// clicked. Each driver gives what the checks above need of a page: evaluate
// (a function and its argument, run in the page, its result back),
// donner_fichier (a path to the file field), cliquer (a selector), fermer.
// The page's language follows the engine's, so these checks read no words.

async function pilote_firefox() {
  const puppeteer = exiger("puppeteer-core");
  const navigateur = await puppeteer.launch({
    browser: "firefox",
    executablePath: options.firefox,
    headless: true,
    protocol: "webDriverBiDi",
  });
  const page = await navigateur.newPage();
  await page.setViewport({ width: 1280, height: 1000 });
  await page.goto(pathToFileURL(options.page).href);
  return {
    evaluate: (fonction, argument) => page.evaluate(fonction, argument),
    donner_fichier: async (chemin) => (await page.$("#fichier")).uploadFile(chemin),
    cliquer: (selecteur) => page.click(selecteur),
    fermer: () => navigateur.close(),
  };
}

async function pilote_webkit() {
  const { Builder, By } = exiger("selenium-webdriver");
  const port = 4400 + (process.pid % 500);
  const pilote = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: "ignore" });
  process.on("exit", () => pilote.kill());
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
  await session.manage().setTimeouts({ script: 120000 });
  await session.get(pathToFileURL(options.page).href);
  return {
    async evaluate(fonction, argument) {
      const resultat = await session.executeAsyncScript(
        `const fin = arguments[arguments.length - 1];
         Promise.resolve((${fonction.toString()})(arguments[0])).then((v) => fin({ v }), (e) => fin({ e: String(e) }));`,
        argument,
      );
      if (resultat.e !== undefined) throw new Error(resultat.e);
      return resultat.v;
    },
    async donner_fichier(chemin) {
      // The field is hidden behind its label; a user reaches it through it.
      const champ = await session.findElement(By.id("fichier"));
      await session.executeScript("arguments[0].classList.remove('cache')", champ);
      await champ.sendKeys(chemin);
      await session.executeScript("arguments[0].classList.add('cache')", champ);
    },
    cliquer: async (selecteur) => (await session.findElement(By.css(selecteur))).click(),
    async fermer() {
      await session.quit();
      pilote.kill();
    },
  };
}

// Waits until the page's run is over, asking it every 50 ms.
async function fin_du_tour(pilote) {
  const limite = Date.now() + 120000;
  while ((await pilote.evaluate(() => document.getElementById("resultats").dataset.etat)) !== "fini") {
    if (Date.now() > limite) throw new Error("the page's run never ended");
    await new Promise((fin) => setTimeout(fin, 50));
  }
}

async function donner_par_le_pilote(pilote, nom, octets) {
  await pilote.evaluate(() => {
    document.getElementById("resultats").dataset.etat = "attente";
  });
  await pilote.donner_fichier(fichier_choisi(nom, octets));
  await fin_du_tour(pilote);
}

const cache = (selecteur) => (pilote) => pilote.evaluate((s) => document.querySelector(s).hidden, selecteur);

async function essais_d_un_moteur(pilote) {
  const quoi = (cas) => `${moteur} ${cas}`;
  await politique_sans_reseau(pilote, moteur);

  const demo = dessin();
  await pilote.evaluate(() => {
    document.getElementById("resultats").dataset.etat = "attente";
  });
  await pilote.cliquer("#exemple");
  await fin_du_tour(pilote);
  verifier((await telechargement(pilote, "image-ballon"))?.equals(demo), quoi("exemple: ballon.BMP is not the sample"));
  await comparer(pilote, quoi("exemple"), demo);

  const png_renomme = Buffer.alloc(7381, 0x42);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52]).copy(png_renomme);
  for (const [cas, nom, octets] of [
    ["demo", "ballon.BMP", demo],
    ["bourrage", "ballon.BMP", dessin(318, 240)],
    ["png_renomme", "ballon.BMP", png_renomme],
    ["vide", "vide.BMP", Buffer.alloc(0)],
    ["photo.tif", "photo.tif", Buffer.concat([Buffer.from("II*\0"), Buffer.alloc(4000, 7)])],
  ]) {
    await donner_par_le_pilote(pilote, nom, octets);
    verifier((await telechargement(pilote, "image-ballon"))?.equals(octets), quoi(`${cas}: ballon.BMP is not the file given`));
    verifier((await cache("#rayures")(pilote)) === (cas !== "bourrage"), quoi(`${cas}: the stripes line is wrong`));
    // Any file that is not a BMP and that the browser cannot decode is said to be so.
    const bmp = octets.length >= 2 && octets.subarray(0, 2).toString() === "BM";
    verifier((await cache("#illisible")(pilote)) === bmp, quoi(`${cas}: the unreadable-file line is wrong`));
    await comparer(pilote, quoi(cas), octets);
  }

  // Converted: 3 columns cut, transparency on white, then the programs.
  await donner_par_le_pilote(pilote, "photo.png", png(323, 200));
  const converti = await telechargement(pilote, "image-ballon");
  verifier(converti !== null && champ(converti, 18) === 320 && champ(converti, 22) === 200, quoi("photo.png: not 320 x 200 once converted"));
  if (converti) {
    const coin = 54 + 199 * 320 * 3;
    verifier(converti.subarray(coin, coin + 3).equals(Buffer.from([255, 255, 255])), quoi("photo.png: transparency is not white"));
    await comparer(pilote, quoi("photo.png"), converti);
  }

  // Beyond the page's limit: refused, nothing offered, the programs not run.
  // Beyond what this engine's canvas draws: refused, or converted whole,
  // never black.
  for (const [cas, nom, octets] of [
    ["20000x20000", "immense.png", png_uni(20000, 20000)],
    ["bmp_de_2_Gio", "immense.BMP", Buffer.concat([Buffer.from("BM"), Buffer.from([0xf0, 0xff, 0xff, 0x7f]), Buffer.alloc(48)])],
    ["100000x8", "panorama.png", png_uni(100000, 8)],
  ]) {
    await donner_par_le_pilote(pilote, nom, octets);
    const offert = await telechargement(pilote, "image-ballon");
    if (cas === "100000x8" && offert !== null) {
      // An engine whose canvas takes it converts it whole; one that cannot
      // decode it at all gives it to the programs as it is, and says so.
      if (offert.equals(octets)) verifier(!(await cache("#illisible")(pilote)), quoi(`${cas}: not said to be unreadable`));
      else verifier(champ(offert, 18) === 100000 && champ(offert, 22) === 8, quoi(`${cas}: converted at another size`));
      await comparer(pilote, quoi(cas), offert);
      continue;
    }
    verifier(offert === null, quoi(`${cas}: a download is offered`));
    verifier(
      await pilote.evaluate(() => [...document.querySelectorAll(".console")].every((c) => c.textContent === "")),
      quoi(`${cas}: the programs ran`),
    );
  }
}

if (moteur !== "chromium") {
  const pilote = await (moteur === "firefox" ? pilote_firefox() : pilote_webkit());
  try {
    await essais_d_un_moteur(pilote);
  } finally {
    await pilote.fermer();
  }
  console.log(echecs === 0 ? `the page gives what the programs give, in ${moteur}` : `${echecs} check(s) failed in ${moteur}`);
  process.exit(echecs > 0 ? 1 : 0);
}

const { chromium } = exiger("playwright-core");
const navigateur = await chromium.launch({ executablePath: options.chromium, headless: true });
try {
  if (options.banc) {
    await banc(navigateur);
    // Timings of a page that failed are no timings.
    if (echecs > 0) process.exitCode = 1;
  } else {
    await essais(navigateur);
    console.log(echecs === 0 ? "the page gives what the programs give" : `${echecs} check(s) failed`);
    if (echecs > 0) process.exitCode = 1;
  }
} finally {
  await navigateur.close();
}
