// What the page's test (essai_page.mjs) and its benchmark
// (bench/banc_page.mjs) share: their options, a folder of their own, the
// page's address (from disk, or over HTTP from a server of their own with
// --http), the programs and what each must write, the checks' count, the
// native programs' runs, and the page's run of a picture.
//
//   --page=.../index.html --modules=.../node_modules --natifs=DIR --dessinateur=DRAWER
//   [--moteur=chromium --chromium=PATH | --moteur=firefox --firefox=PATH
//    | --moteur=webkit --minibrowser=PATH] [--http]
//
// DIR holds the native programs, by their names in the tests' table of the
// programs (../programmes_attendus.txt), which says what each must write.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

export const options = Object.fromEntries(
  process.argv.slice(2).map((mot) => {
    const [cle, ...valeur] = mot.replace(/^--/, "").split("=");
    return [cle, valeur.length > 0 ? valeur.join("=") : true];
  }),
);
// The engine: Chromium (playwright-core) by default; Firefox (puppeteer-core,
// WebDriver BiDi) or WebKitGTK (selenium-webdriver and WebKitWebDriver,
// under a display such as xvfb-run's) with --moteur.
export const moteur = options.moteur ?? "chromium";
for (const requise of ["page", "modules", "natifs", "dessinateur", { chromium: "chromium", firefox: "firefox", webkit: "minibrowser" }[moteur]])
  if (!options[requise]) throw new Error(`--${requise} is missing`);
export const exiger = createRequire(path.join(options.modules, "/"));

export const dossier = fs.mkdtempSync(path.join(os.tmpdir(), "ballon-web-"));
process.on("exit", () => fs.rmSync(dossier, { recursive: true, force: true }));

// Whether the server answers: off, each request's connection is cut, as a
// network that is gone (couper_le_serveur).
let coupe = false;
export function couper_le_serveur(oui) {
  coupe = oui;
}

// The page's folder served over HTTP on this machine, each of its files with
// its type: resolves to the server's origin.
function servir(racine) {
  const types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript",
    ".css": "text/css",
    ".png": "image/png",
    ".bmp": "image/bmp",
    ".svg": "image/svg+xml",
    ".webmanifest": "application/manifest+json",
  };
  const serveur = http.createServer((requete, reponse) => {
    if (coupe) {
      requete.socket.destroy();
      return;
    }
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
export const origine = options.http ? await servir(path.dirname(path.resolve(options.page))) : null;
export const adresse_de_la_page = origine ? `${origine}/${path.basename(options.page)}` : pathToFileURL(options.page).href;

// The programs and what each must write, from the tests' own table; each
// native one in --natifs.
export const programmes = fs
  .readFileSync(new URL("../programmes_attendus.txt", import.meta.url), "utf8")
  .split("\n")
  .filter((ligne) => ligne.trim() !== "" && !ligne.startsWith("#"))
  .map((ligne) => {
    const [nom, sortie] = ligne.trim().split(/\s+/);
    return { nom, chemin: path.join(options.natifs, nom), sortie };
  });

export let echecs = 0;
export function verifier(condition, quoi) {
  if (!condition) {
    ++echecs;
    console.log(`FAILED: ${quoi}`);
  }
}

// ---- The native programs -------------------------------------------------------

// Runs `programme` in a fresh folder (in `ou`) on `octets` as ballon.BMP,
// standard input closed to it, as a user runs it from a script.
export function natif(programme, octets, ou = dossier) {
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


// The address of the request the test makes in the page's name, which its
// policy must refuse.
export const RESEAU = "http://127.0.0.1:9/";

// The picture never leaves the machine: the page asks for nothing but its
// own files, Blobs and data.
export function requete_vue(url) {
  if (!/^(file|blob|data):/.test(url) && !(origine && url.startsWith(`${origine}/`))) verifier(false, `the page asked for ${url}`);
}

// ---- The page ------------------------------------------------------------------

export const PAR_DEFAUT = { largeur: 1280, hauteur: 1000, langue: "fr-FR" };

// A file named `nom` holding `octets`, as a user picks it.
export function fichier_choisi(nom, octets) {
  const chemin = path.join(fs.mkdtempSync(path.join(dossier, "choisi-")), nom);
  fs.writeFileSync(chemin, octets);
  return chemin;
}

// Marks the page as waiting for a run, so that the end of the next one can
// be told from the end of the last.
export function attente(page) {
  return page.evaluate(() => {
    document.getElementById("resultats").dataset.etat = "attente";
  });
}

// Waits, in the page, until its run is in one of the states `etats`.
export function jusqu_a(page, ...etats) {
  return page.evaluate(async (etats) => {
    while (!etats.includes(document.getElementById("resultats").dataset.etat)) await new Promise((fin) => setTimeout(fin, 5));
  }, etats);
}

// Gives the page `octets` as a file named `nom` through its file field, and
// waits until every program is done.
export async function donner(page, nom, octets) {
  await attente(page);
  await page.donner_fichier(fichier_choisi(nom, octets));
  await jusqu_a(page, "fini");
}

export async function cliquer_et_attendre(page, selecteur) {
  await attente(page);
  await page.cliquer(selecteur);
  await jusqu_a(page, "fini");
}

// What the page's console of `programme` shows: its lines by stream, and the exit status.
export function console_de(page, programme) {
  return page.evaluate((nom) => {
    const console = document.getElementById(`console-${nom}`);
    const lignes = [...console.querySelectorAll(".sortie, .erreurs")].map((s) => ({
      flux: s.className,
      texte: s.textContent.replace(/\n$/, ""),
    }));
    return { lignes, statut: Number(console.dataset.statut) };
  }, programme.nom);
}

