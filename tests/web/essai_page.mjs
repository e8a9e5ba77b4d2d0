// The web page as a user's browser opens it: from file://, or, with --http,
// over HTTP from a server of the test's own on this machine (its folder as
// it is), in one engine of three, each from the system's own packages and
// with no flag that loosens what a page may do: Chromium (by default),
// Firefox or WebKitGTK (--moteur). A table of named cases, each in a tab of
// its own (a sequence of pictures that must go through one tab is a case of
// its own); for each picture, every program's download must be byte for
// byte what the native programs write from the same ballon.BMP, and their
// console lines and exit status the same. The page must be usable with the
// keyboard alone, labelled for a screen reader, keep to itself, answer a
// click while the programs work, and fit a phone's screen; screenshots of it
// go to --captures.
//
//   node essai_page.mjs --page=.../index.html --modules=.../node_modules
//        --natifs=DIR --dessinateur=DRAWER
//        [--moteur=chromium --chromium=PATH | --moteur=firefox --firefox=PATH
//         | --moteur=webkit --minibrowser=PATH] [--http] [--captures=DIR]
//        [--cas=NAME,...]
//
// --cas, or the variable CAS_DE_LA_PAGE where the test is started by CTest,
// runs only the cases named; a name of no case fails, listing them all.
// DIR holds the native programs (commun.mjs).
import fs from "node:fs";
import path from "node:path";

import {
  attente,
  cliquer_et_attendre,
  console_de,
  couper_le_serveur,
  donner,
  dossier,
  echecs,
  exiger,
  fichier_choisi,
  jusqu_a,
  moteur,
  natif,
  options,
  origine,
  PAR_DEFAUT,
  programmes,
  RESEAU,
  requete_vue,
  verifier,
} from "./commun.mjs";
import { bmp_a_palette, champ, dessin, motif, png, png_uni } from "./images.mjs";
import { fermer_sans_attendre, ouvrir_le_navigateur } from "./navigateurs.mjs";

const axe = exiger("axe-core");

// ---- What the cases look at -----------------------------------------------------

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
function telechargement(page, id) {
  return octets_du_lien(page, `#${id} a`);
}

// The bytes behind the link `selecteur`, or null when it offers none.
async function octets_du_lien(page, selecteur) {
  const base64 = await page.evaluate(async (selecteur) => {
    const lien = document.querySelector(selecteur);
    if (lien === null || lien.hidden || !lien.href) return null;
    const octets = new Uint8Array(await (await fetch(lien.href)).arrayBuffer());
    let texte = "";
    for (let i = 0; i < octets.length; i += 0x8000) texte += String.fromCharCode(...octets.subarray(i, i + 0x8000));
    return btoa(texte);
  }, selecteur);
  return base64 === null ? null : Buffer.from(base64, "base64");
}

// Drops `fichiers` (each a name and its bytes) on the page's heading, as
// a user drops files from a file manager; says whether the page kept the
// browser from opening them in its place.
async function deposer(page, fichiers) {
  await attente(page);
  return page.evaluate(
    (fichiers) => {
      const transfert = new DataTransfer();
      for (const [nom, base64] of fichiers) transfert.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], nom));
      const evenement = new DragEvent("drop", { dataTransfer: transfert, bubbles: true, cancelable: true });
      document.querySelector("h1").dispatchEvent(evenement);
      return evenement.defaultPrevented;
    },
    fichiers.map(([nom, octets]) => [nom, octets.toString("base64")]),
  );
}

// Three pictures, for the cases that drop a series: each a name, its
// bytes, and the ballon.BMP the page must make of them.
const trois = [
  ["un.BMP", dessin(), dessin()],
  ["deux.png", motif(40, 30, true), motif(40, 30, false)],
  ["trois.BMP", dessin(318, 240), dessin(318, 240)],
];

// Waits until the series under way has ended.
function jusqu_a_la_fin_de_la_serie(page) {
  return page.evaluate(async () => {
    while (document.getElementById("serie").dataset.etat !== "fini") await new Promise((fin) => setTimeout(fin, 10));
  });
}

// A zip's entries, by name, from its central directory: each one's bytes
// where it is stored as it is, null where it is compressed.
function entrees_d_un_zip(zip) {
  const fin = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  const entrees = new Map();
  if (fin < 0) return entrees;
  let p = zip.readUInt32LE(fin + 16);
  for (let i = 0; i < zip.readUInt16LE(fin + 10); ++i) {
    const [methode, taille, longueur] = [zip.readUInt16LE(p + 10), zip.readUInt32LE(p + 20), zip.readUInt16LE(p + 28)];
    const locale = zip.readUInt32LE(p + 42);
    const debut = locale + 30 + zip.readUInt16LE(locale + 26) + zip.readUInt16LE(locale + 28);
    entrees.set(zip.toString("utf8", p + 46, p + 46 + longueur), methode === 0 ? zip.subarray(debut, debut + taille) : null);
    p += 46 + longueur + zip.readUInt16LE(p + 30) + zip.readUInt16LE(p + 32);
  }
  return entrees;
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
  if (reussis < programmes.length || /place|room/.test(fin)) return;
  // Every warning of a program that succeeded is on the line the run ends
  // on; and a picture is said ready only where it is whole: not empty, nor
  // shorter than its header's size field.
  const natifs = programmes.map((programme) => natif(programme, lu));
  for (const ligne of natifs.flatMap((attendu) => attendu.erreurs.split("\n")).filter((l) => l !== ""))
    verifier(fin.includes(ligne), `${moteur} ${cas}: the run ends on "${fin}", without the warning "${ligne}"`);
  const entieres = natifs.every((attendu) => attendu.resultat !== null && attendu.resultat.length >= 6 && attendu.resultat.length >= champ(attendu.resultat, 2));
  if (/prêtes|ready/.test(fin)) verifier(entieres, `${moteur} ${cas}: the run ends on "${fin}", for pictures not whole`);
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

// The demo picture, which many cases give.
const demo = dessin();

const quoi = (cas) => `${moteur} ${cas}`;

// ---- The cases -----------------------------------------------------------------
//
// Each case: its name, what its tab is opened with (`ouvrir`: PAR_DEFAUT
// unless said), and what it does in that tab (`essai`).
const CAS = [
  {
    nom: "page_vide",
    async essai(page) {
      verifier((await langue_de(page)) === "fr", quoi("the page is not in French"));
      verifier(
        await page.evaluate(() => [...document.querySelectorAll("canvas")].every((c) => c.getAttribute("role") === "img" && c.getAttribute("aria-label"))),
        quoi("a picture has no text for a screen reader"),
      );
      verifier(await page.evaluate(() => document.getElementById("etat").getAttribute("role") === "status"), quoi("the state line is not a live status"));
      await accessible(page, "empty");
      verifier(await page.evaluate(() => document.querySelectorAll(".console[tabindex]").length === 0), quoi("an empty console is a Tab stop"));
      const noms = await page.evaluate(() => [...document.querySelectorAll("a.telecharger")].map((a) => a.getAttribute("aria-label")));
      verifier(
        noms.length === programmes.length + 1 &&
          new Set(noms).size === noms.length &&
          noms.every((nom, i) => nom.includes(["ballon.BMP", ...programmes.map((p) => p.sortie)][i])),
        quoi(`the download links are not named after their files: ${noms}`),
      );
      await sans_reseau(page, quoi("empty"));
      verifier(await page.evaluate(() => window.mesures.simd), quoi("the engine does not get the programs built with SIMD"));
    },
  },
  // The keyboard alone reaches the file field and opens the file chooser;
  // the demo picture, through it, and its previews.
  {
    nom: "clavier_et_demo",
    async essai(page) {
      let atteint = false;
      for (let i = 0; i < 10 && !atteint; ++i) {
        await page.tabulation();
        atteint = await page.evaluate(() => document.activeElement?.id === "fichier");
      }
      verifier(atteint, quoi("the file field cannot be reached with Tab"));
      await attente(page);
      if (!(await page.choix_au_clavier(fichier_choisi("ballon.BMP", demo)))) await page.donner_fichier(fichier_choisi("ballon.BMP", demo));
      await jusqu_a(page, "fini");
      verifier((await telechargement(page, "image-ballon"))?.equals(demo), quoi("demo: ballon.BMP is not the file given"));
      await comparer(page, "demo", demo);
      verifier(/prêtes/.test(await texte(page, "#etat")), quoi(`demo: the run ends on ${await texte(page, "#etat")}`));
      await apercus(page);
      // Each preview shows its own picture: the demo is small enough to be
      // shown as it is.
      for (const id of ["image-ballon", ...programmes.map((p) => `image-${p.nom}`)]) {
        const attendu = coin_du_bmp(await telechargement(page, id));
        const vu = await coin_de_l_apercu(page, id);
        verifier(vu.every((v, i) => Math.abs(v - attendu[i]) <= 2), quoi(`demo: the preview of ${id} shows ${vu}, its picture ${attendu}`));
      }
      verifier(
        await page.evaluate(() => [...document.querySelectorAll(".console")].every((c) => c.tabIndex === 0)),
        quoi("demo: a console that holds text is not a Tab stop"),
      );
      const tailles = await page.evaluate(() => [...document.querySelectorAll(".taille")].map((t) => t.textContent));
      verifier(
        tailles.length === programmes.length + 1 && tailles.every((t) => t === `${champ(demo, 18)} × ${champ(demo, 22)} pixels, ${demo.length} octets`),
        quoi(`demo: the pictures' sizes are said as ${tailles}`),
      );
      await accessible(page, "after a success");
      await capturer(page, "page_web");
    },
  },
  // The sample picture, in one click.
  {
    nom: "exemple",
    async essai(page) {
      await cliquer_et_attendre(page, "#exemple");
      verifier((await telechargement(page, "image-ballon"))?.equals(demo), quoi("exemple: ballon.BMP is not the sample picture"));
      await comparer(page, "exemple", demo);
    },
  },
  // A program's worker made ahead that failed while it waited (its script
  // could not run: the tab short of memory, say) is not given the picture,
  // which it would never answer: the run ends as any other.
  {
    nom: "travailleur_casse",
    async essai(page) {
      await page.evaluate(() => {
        const cassee = { ...programmes[0], source: "throw new Error('no memory');" };
        prets.set(programmes[0], travailleur_de(cassee));
      });
      await new Promise((fin) => setTimeout(fin, 500)); // until its script has failed
      await donner(page, "ballon.BMP", demo);
      await comparer(page, "apres_un_travailleur_casse", demo);
    },
  },
  // BMP files go in byte for byte, odd ones included; only rows with
  // padding come out striped, and the page says so before. Where a worker
  // read the picture itself, a size field that is the file's has the
  // programs read it where their buffer is, and one that is not copies it
  // into a buffer of its size (`sur_place`: the programs' reads in place;
  // null where the page sent the bytes).
  {
    nom: "bmp_tels_quels",
    async essai(page) {
      const plus_court = Buffer.from(dessin(64, 48));
      plus_court.writeUInt32LE(plus_court.length + 1000, 2);
      const plus_long = Buffer.from(dessin(64, 48));
      plus_long.writeUInt32LE(plus_long.length - 1000, 2);
      for (const [cas, octets, sur_place] of [
        ["bourrage", dessin(318, 240), true],
        ["png_renomme", png_renomme],
        ["plus_court_que_sa_taille", plus_court, false],
        ["plus_long_que_sa_taille", plus_long, false],
      ]) {
        await donner(page, "ballon.BMP", octets);
        if (sur_place !== undefined) {
          const vus = await page.evaluate((noms) => noms.map((nom) => window.mesures[nom].lu_sur_place), programmes.map((p) => p.nom));
          verifier(vus.every((vu) => vu === null || vu === sur_place), quoi(`${cas}: the programs' reads in place: ${vus}, not ${sur_place}`));
        }
        verifier((await telechargement(page, "image-ballon"))?.equals(octets), quoi(`${cas}: ballon.BMP is not the file given`));
        verifier(await cache(page, "#conversion"), quoi(`${cas}: the page says it converted a BMP`));
        // A file that is no BMP and that the browser cannot decode is said to be so.
        verifier((await cache(page, "#illisible")) === (cas !== "png_renomme"), quoi(`${cas}: the unreadable-file line is wrong`));
        verifier((await cache(page, "#rayures")) === (cas !== "bourrage"), quoi(`${cas}: the stripes line is wrong`));
        if (cas === "png_renomme") await accessible(page, "after the programs' refusal");
        if (cas === "bourrage") verifier((await texte(page, "#rayures")).includes("318 pixels"), quoi("bourrage: the stripes line does not say the width"));
        await comparer(page, cas, octets);
      }
    },
  },
  // One pixel wide: said in the singular.
  {
    nom: "un_pixel_de_large",
    async essai(page) {
      const etroite = dessin(1, 8);
      await donner(page, "ballon.BMP", etroite);
      verifier((await texte(page, "#rayures")).includes("sa largeur, 1 pixel, "), quoi(`etroite: the stripes line says ${await texte(page, "#rayures")}`));
      await comparer(page, "etroite", etroite);
    },
  },
  // An empty file: every program succeeds on it, and the page says there is
  // nothing to see rather than that the pictures are ready.
  {
    nom: "fichier_vide",
    async essai(page) {
      await donner(page, "vide.BMP", Buffer.alloc(0));
      await comparer(page, "vide", Buffer.alloc(0));
      verifier((await texte(page, "#etat")).includes("vide"), quoi("vide: the state line does not say the file was empty"));
    },
  },
  // Files dropped anywhere on the page, not only on the drop box, go
  // through in turn, each leaving its row: its files named after it, each
  // byte for byte the native programs' on its ballon.BMP, and in the zip
  // of them all, under the same names. A folder among them is left out. A
  // file chosen alone then ends the series, its rows gone.
  {
    nom: "serie",
    async essai(page) {
      const donnes = trois;
      verifier(await deposer(page, donnes), quoi("a drop outside the drop box is left to the browser"));
      await jusqu_a_la_fin_de_la_serie(page);
      const vues = await page.evaluate(() =>
        [...document.querySelectorAll("#rangees li")].map((li) => ({
          nom: li.querySelector("strong").textContent,
          fin: li.querySelector(".fin").textContent,
          liens: [...li.querySelectorAll("a")].map((a) => a.download),
        })),
      );
      verifier(vues.length === donnes.length, quoi(`serie: ${vues.length} rows for ${donnes.length} pictures`));
      const attendus = new Map();
      for (const [i, [nom, , ballon]] of donnes.entries()) {
        const base = nom.replace(/\.[^.]*$/, "");
        const noms = [`${base}.BMP`, ...programmes.map((p) => base + p.sortie.slice("ballon".length))];
        const contenus = [ballon, ...programmes.map((p) => natif(p, ballon).resultat)];
        const vue = vues[i];
        verifier(vue?.nom === nom && /Terminé/.test(vue.fin), quoi(`serie: row ${i + 1} is ${JSON.stringify(vue)}`));
        verifier(JSON.stringify(vue?.liens) === JSON.stringify(noms), quoi(`serie: ${nom}'s files are named ${vue?.liens}, not ${noms}`));
        for (const [j, fichier] of noms.entries()) {
          const offert = await octets_du_lien(page, `#rangees li:nth-child(${i + 1}) a:nth-of-type(${j + 1})`);
          verifier(offert?.equals(contenus[j]), quoi(`serie: ${fichier} is not the native programs'`));
          attendus.set(fichier, contenus[j]);
        }
      }
      // The last picture's figures, named after it too.
      const derniers = await page.evaluate(() => [...document.querySelectorAll(".images a.telecharger")].map((a) => a.download));
      verifier(derniers.every((nom) => nom.startsWith("trois")), quoi(`serie: the last picture's links are named ${derniers}`));
      await page.cliquer("#tout");
      await page.evaluate(async () => {
        for (let i = 0; i < 400 && !document.getElementById("zip").href; ++i) await new Promise((fin) => setTimeout(fin, 25));
      });
      const zip = await octets_du_lien(page, "#zip");
      const entrees = zip === null ? new Map() : entrees_d_un_zip(zip);
      verifier(
        entrees.size === attendus.size && [...attendus].every(([nom, octets]) => entrees.get(nom)?.equals(octets)),
        quoi(`serie: the zip holds ${[...entrees.keys()]}, not every file of the rows as they are`),
      );
      await apercus(page);
      await accessible(page, "after a series");
      await capturer(page, "page_web_serie");
      await donner(page, "ballon.BMP", demo);
      verifier(await cache(page, "#serie"), quoi("serie: the series stays for a file chosen alone"));
      verifier(await cache(page, "#plusieurs"), quoi("serie: the series' line stays for a file chosen alone"));
    },
  },
  // A series stopped: the picture under way and those after it do not go
  // through; the rows of those done stay, with their zip.
  {
    nom: "serie_arretee",
    async essai(page) {
      await attente(page);
      await page.donner_fichier([fichier_choisi("a.png", motif(4000, 3000, true)), fichier_choisi("b.BMP", demo), fichier_choisi("c.BMP", demo)]);
      // The button clicked as soon as it shows, while the first picture is converted.
      await page.evaluate(async () => {
        const bouton = document.getElementById("arreter");
        while (bouton.hidden) await new Promise((fin) => setTimeout(fin, 5));
        bouton.click();
      });
      await jusqu_a_la_fin_de_la_serie(page);
      const ligne = await texte(page, "#plusieurs");
      const rangees = await page.evaluate(() => document.querySelectorAll("#rangees li").length);
      verifier(ligne.includes("Arrêté") && ligne.includes(`${rangees} image`) && rangees < 3, quoi(`serie_arretee: ${rangees} rows, and the line says ${ligne}`));
      verifier(await rien_d_offert(page), quoi("serie_arretee: the stopped picture's links stay"));
      await jusqu_a(page, "fini");
      verifier((await texte(page, "#etat")).includes("Arrêté"), quoi(`serie_arretee: the run ends on ${await texte(page, "#etat")}`));
    },
  },
  // A file the browser cannot read once chosen (a folder, or one removed
  // since): the earlier picture's results and lines go, and the line says
  // so in the page's language.
  {
    nom: "fichier_illisible",
    async essai(page) {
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
    },
  },
  // A real folder given to the file field, where the driver can (WebKit's
  // chooser takes one, as a file of no bytes that cannot be read whole):
  // named as maybe a folder, nothing run.
  {
    nom: "dossier",
    async essai(page) {
      const un_dossier = path.join(dossier, "un_dossier");
      fs.mkdirSync(un_dossier, { recursive: true });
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
    },
  },
  // Headers read as they are: an OS/2 1.x BMP (12-byte header, 16-bit width
  // and height) of 24-bit rows without padding does not stripe.
  {
    nom: "os2",
    async essai(page) {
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
    },
  },
  // A BMP whose pixels are a PNG stripes, and the page says why.
  {
    nom: "bmp_png",
    async essai(page) {
      const bmp_png = Buffer.concat([dessin(8, 8).subarray(0, 54), png(8, 8)]);
      bmp_png.writeUInt32LE(bmp_png.length, 2);
      bmp_png.writeUInt16LE(0, 28);
      bmp_png.writeUInt32LE(5, 30); // BI_PNG
      await donner(page, "ballon.BMP", bmp_png);
      verifier((await texte(page, "#rayures")).includes("une image PNG comprimée"), quoi(`bmp_png: the stripes line says ${await texte(page, "#rayures")}`));
      await comparer(page, "bmp_png", bmp_png);
    },
  },
  // Any other picture: made a 24-bit BMP first, 3 columns at most cropped,
  // transparency on white; the programs then run on that.
  {
    nom: "photo_png",
    async essai(page) {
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
    },
  },
  // An SVG picture, which every engine shows in an <img>: converted at its
  // size (large enough for WebKit to keep a canvas of it away from the
  // processor's memory, whose bitmap then reached the worker blank).
  {
    nom: "svg",
    async essai(page) {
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
    },
  },
  // A BMP of a kind the preview's worker does not read itself (8 bits a
  // pixel, from a palette) is previewed all the same: by the browser's
  // decoder in the worker, or on the page where the worker has none for it
  // (WebKit, from disk).
  {
    nom: "bmp_a_palette",
    async essai(page) {
      const a_palette = bmp_a_palette(30, 20, [200, 40, 90]);
      await donner(page, "palette.BMP", a_palette);
      const apercu_palette = await sans_apercu(page, "image-ballon");
      verifier(apercu_palette === "a preview", quoi(`palette.BMP: no preview (${apercu_palette})`));
      const coin_palette = await coin_de_l_apercu(page, "image-ballon");
      verifier(coin_palette.every((c, i) => Math.abs(c - [200, 40, 90][i]) <= 2), quoi(`palette.BMP: its preview is ${coin_palette}`));
      // Its stripes line says what the programs change: the palette's numbers.
      const rayee = await texte(page, "#rayures");
      verifier(rayee.includes("numéros dans une palette"), quoi(`palette.BMP: the stripes line says ${rayee}`));
      await comparer(page, "palette.BMP", a_palette);
      // Run-length encoded (its compression field 1, RLE8): the compressed stream.
      const rle = Buffer.from(a_palette);
      rle.writeUInt32LE(1, 30);
      await donner(page, "rle.BMP", rle);
      const rayee_rle = await texte(page, "#rayures");
      verifier(rayee_rle.includes("comprimés (RLE)"), quoi(`rle.BMP: the stripes line says ${rayee_rle}`));
      await comparer(page, "rle.BMP", rle);
    },
  },
  // Under 4 pixels wide, a converted picture keeps its rows' padding: the
  // page says it will stripe, and that this cannot be helped.
  {
    nom: "etroite_png",
    async essai(page) {
      await donner(page, "etroite.png", png(2, 6));
      const etroite_png = await texte(page, "#rayures");
      verifier(etroite_png.includes("2 pixels") && etroite_png.includes("moins de 4 pixels"), quoi(`etroite.png: the stripes line says ${etroite_png}`));
    },
  },
  // An opaque, asymmetric picture, three times in one tab with the sample
  // between: every pixel of ballon.BMP must be the picture's, each time (a
  // decoder that gives a blank picture after earlier runs would make it
  // white, and the programs' results of that would pass for right).
  {
    nom: "motif_trois_fois",
    async essai(page) {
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
    },
  },
  // A large photo is decoded, converted and previewed away from the page's
  // thread: nothing holds it a quarter of a second, where the conversion
  // alone, made there, took more. WebKit's worker cannot decode a picture
  // of a file:// page, so the page's thread decodes it there (0.2 to 0.4 s
  // for these 24 million pixels, where the whole conversion held it 1 to 3 s).
  // A hold from elsewhere comes now and then (WebKit once held it 630 ms on
  // an idle machine, against 240 to 340 otherwise): past the limit the photo
  // is given once more, and the shorter hold counts. A conversion on the
  // page's thread holds it each time (0.96 s in WebKit).
  {
    nom: "grande_photo",
    async essai(page) {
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
    },
  },
  // Beyond the page's limit, a picture is refused before it is decoded at
  // full size, with a line that gives the limit (and, where only the header
  // claims that much, says so): nothing is offered, and the programs do not
  // run.
  {
    nom: "au_dela_des_limites",
    async essai(page) {
      for (const [cas, nom, octets, dit] of [
        ["20000x20000", "immense.png", png_uni(20000, 20000), "son BMP ferait"],
        // Beyond what any engine decodes: its size read from its header.
        ["50000x50000", "enorme.png", png_uni(50000, 50000), "de 50000 × 50000 pixels"],
        ["bmp_de_2_Gio", "immense.BMP", Buffer.concat([Buffer.from("BM"), Buffer.from([0xf0, 0xff, 0xff, 0x7f]), Buffer.alloc(48)]), "n’a que 54 octets"],
      ]) {
        await donner(page, nom, octets);
        const ligne = await texte(page, "#etat");
        verifier(ligne.includes("256 Mio") && ligne.includes(dit), quoi(`${cas}: the page does not refuse it saying "256 Mio" and "${dit}": ${ligne}`));
        verifier(await rien_d_offert(page), quoi(`${cas}: a download is offered`));
        verifier(await consoles_vides(page), quoi(`${cas}: the programs ran`));
        verifier(await cache(page, "#illisible"), quoi(`${cas}: said to be unreadable`));
      }
      await accessible(page, "after the page's refusal");
    },
  },
  // A white panorama beyond what some engines' canvas draws: refused with a
  // line that says so, or converted whole, never read back black; an engine
  // that cannot decode it at all gives it to the programs as it is, and says so.
  {
    nom: "panorama",
    async essai(page) {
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
    },
  },
  // A file the browser cannot read as a picture goes to the programs as it
  // is, and the page says what it seems to be.
  {
    nom: "tiff",
    async essai(page) {
      const tiff = Buffer.concat([Buffer.from("II*\0"), Buffer.alloc(4000, 7)]);
      await donner(page, "photo.tif", tiff);
      verifier((await texte(page, "#illisible")).includes("TIFF"), quoi("photo.tif: the page does not say it cannot read a TIFF"));
      verifier((await telechargement(page, "image-ballon"))?.equals(tiff), quoi("photo.tif: ballon.BMP is not the file given"));
      await comparer(page, "photo.tif", tiff);
      verifier((await sans_apercu(page, "image-ballon")).includes("Pas d’aperçu"), quoi("photo.tif: no preview, and not said so in French"));
    },
  },
  // 108 MiB: the page answers a click while the programs work, i.e. after
  // all were given the picture and before any has ended its work (on the
  // clock the page and its workers share). Where the programs end before the
  // click comes at all, nothing is shown either way: the picture is given
  // again, ten times at most. The picture is large enough that the programs
  // work longer than a driven click takes to be answered (here some 200 ms
  // of work in Firefox against a click answered after 70 to 120).
  // A new picture takes the earlier one's results away the moment it is
  // chosen: no link of them stays, dead, nor a preview or a console, while
  // the new one is read and converted; its progress is shown meanwhile.
  {
    nom: "rien_de_l_image_d_avant",
    async essai(page) {
      await donner(page, "ballon.BMP", demo);
      await attente(page);
      await page.donner_fichier(fichier_choisi("grande.png", motif(3000, 2000, true)));
      const pendant = await page.evaluate(() => ({
        etat: document.getElementById("resultats").dataset.etat,
        liens: [...document.querySelectorAll("a.telecharger")].filter((a) => !a.hidden || a.hasAttribute("href")).length,
        apercus: [...document.querySelectorAll(".cadre canvas")].filter((c) => !c.hidden).length,
        consoles: [...document.querySelectorAll(".console")].filter((c) => c.textContent !== "").length,
        tailles: [...document.querySelectorAll(".taille")].filter((t) => !t.hidden).length,
        avancement: !document.getElementById("avancement").hidden,
      }));
      verifier(["lecture", "en-cours"].includes(pendant.etat), quoi(`rien_de_l_image_d_avant: the run was not under way when looked at (${pendant.etat})`));
      verifier(
        pendant.liens + pendant.apercus + pendant.consoles + pendant.tailles === 0,
        quoi(`rien_de_l_image_d_avant: the earlier picture's results stay: ${JSON.stringify(pendant)}`),
      );
      verifier(pendant.avancement, quoi("rien_de_l_image_d_avant: no progress is shown"));
      await jusqu_a(page, "fini");
      verifier(await cache(page, "#avancement"), quoi("rien_de_l_image_d_avant: the progress bar stays once done"));
      await comparer(page, "grande.png", await telechargement(page, "image-ballon"));
    },
  },
  // A tall thin picture: its previews fit their boxes, and the page stays
  // under two screens tall; its size is said beside it.
  {
    nom: "haute_et_etroite",
    async essai(page) {
      await donner(page, "haute.png", png(8, 20000));
      await apercus(page);
      const { page_haute, ecran, cadres } = await page.evaluate(() => ({
        page_haute: document.documentElement.scrollHeight,
        ecran: innerHeight,
        cadres: [...document.querySelectorAll(".cadre canvas")].map((c) => c.getBoundingClientRect().height),
      }));
      verifier(page_haute < 2 * ecran, quoi(`haute.png: the page is ${page_haute} pixels tall, on a screen of ${ecran}`));
      verifier(cadres.every((h) => h > 0 && h <= 0.5 * ecran), quoi(`haute.png: its previews are ${cadres} pixels tall`));
      verifier((await texte(page, "#image-ballon .taille")).startsWith("8 × 20000 pixels"), quoi(`haute.png: its size is said as ${await texte(page, "#image-ballon .taille")}`));
      await comparer(page, "haute.png", await telechargement(page, "image-ballon"));
    },
  },
  // Outputs that are not whole pictures are never said ready: "BM" alone
  // (the programs write nothing), and a size field shorter than the file
  // (they write that many bytes); the programs' warnings are named.
  {
    nom: "pas_entieres",
    async essai(page) {
      const court = Buffer.from(dessin(64, 48));
      court.writeUInt32LE(1000, 2);
      for (const [cas, octets, dit] of [
        ["bm_seul", Buffer.from("BM"), "pas même un en-tête"],
        ["taille_de_1000", court, "son en-tête en annonce"],
      ]) {
        await donner(page, "ballon.BMP", octets);
        const fin = await texte(page, "#etat");
        verifier(!fin.includes("prêtes") && fin.includes(dit), quoi(`${cas}: the run ends on "${fin}"`));
        for (const programme of programmes) verifier(fin.includes(programme.sortie), quoi(`${cas}: the run's end does not name ${programme.sortie}: "${fin}"`));
        await comparer(page, cas, octets);
      }
    },
  },
  // A picture pasted (Ctrl+V, or the browser's menu over the paste box,
  // which is editable for it to offer Paste) goes through as one chosen.
  {
    nom: "coller",
    async essai(page) {
      await attente(page);
      await page.evaluate((octets) => {
        const presse_papiers = new DataTransfer();
        presse_papiers.items.add(new File([new Uint8Array(octets)], "collee.png", { type: "image/png" }));
        // Firefox gives a paste event made by a script a clipboard of its own, empty.
        const evenement = new ClipboardEvent("paste", { bubbles: true, cancelable: true });
        Object.defineProperty(evenement, "clipboardData", { value: presse_papiers });
        document.getElementById("collage").dispatchEvent(evenement);
      }, [...motif(40, 30, true)]);
      const prise = await page.evaluate(async () => {
        for (let i = 0; i < 200 && document.getElementById("resultats").dataset.etat === "attente"; ++i) await new Promise((fin) => setTimeout(fin, 25));
        return document.getElementById("resultats").dataset.etat !== "attente";
      });
      verifier(prise, quoi("collee.png: the page did not take the picture pasted"));
      verifier(await page.evaluate(() => document.getElementById("collage").isContentEditable), quoi("collee.png: the paste box is not editable"));
      if (!prise) return;
      await jusqu_a(page, "fini");
      const lu = await telechargement(page, "image-ballon");
      verifier(lu?.equals(motif(40, 30, false)), quoi("collee.png: ballon.BMP is not the picture pasted"));
      await comparer(page, "collee.png", lu);
    },
  },
  // The system's dark theme: the page's ground goes dark, and axe-core finds
  // nothing, before and after a picture.
  {
    nom: "sombre",
    ouvrir: { ...PAR_DEFAUT, sombre: true },
    async essai(page) {
      verifier(await page.evaluate(() => matchMedia("(prefers-color-scheme: dark)").matches), quoi("sombre: the theme is not dark"));
      const fond = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
      const [r, v, b] = fond.match(/\d+/g).map(Number);
      verifier(r + v + b < 3 * 64, quoi(`sombre: the page's ground is ${fond}`));
      await accessible(page, "in the dark theme");
      await deposer(page, trois);
      await jusqu_a_la_fin_de_la_serie(page);
      await comparer(page, "sombre", trois[2][2]);
      await apercus(page);
      await accessible(page, "in the dark theme, after a series");
      await capturer(page, "page_web_sombre");
    },
  },
  // Served, the page is an app to install, which opens and works with no
  // network once it has been visited: its service worker keeps its files
  // (the server cut, the page loaded again, the sample run through). From
  // disk it has neither manifest nor worker.
  {
    nom: "hors_ligne",
    async essai(page) {
      const installee = await page.evaluate(async () => {
        const manifeste = document.querySelector('link[rel="manifest"]') !== null;
        if (!manifeste || !navigator.serviceWorker) return { manifeste, tenue: false };
        await Promise.race([navigator.serviceWorker.ready, new Promise((fin) => setTimeout(fin, 10000))]);
        for (let i = 0; i < 400 && !navigator.serviceWorker.controller; ++i) await new Promise((fin) => setTimeout(fin, 25));
        return { manifeste, tenue: navigator.serviceWorker.controller !== null };
      });
      if (!origine) {
        verifier(!installee.manifeste && !installee.tenue, quoi(`hors_ligne: from disk, a manifest or a worker: ${JSON.stringify(installee)}`));
        return;
      }
      verifier(installee.manifeste && installee.tenue, quoi(`hors_ligne: no service worker holds the page: ${JSON.stringify(installee)}`));
      const erreurs = await page.erreurs_d_installation();
      verifier(erreurs === null || erreurs.length === 0, quoi(`hors_ligne: the page cannot be installed: ${erreurs}`));
      couper_le_serveur(true);
      try {
        await page.recharger();
        // Every script of the page's there: the words made, the workers ready to be made.
        const entiere = await page.evaluate(() => typeof TRAVAILLEURS === "object" && typeof PROGRAMMES === "object" && document.title !== "");
        verifier(entiere, quoi("hors_ligne: offline, the page is not whole"));
        if (!entiere) return;
        await cliquer_et_attendre(page, "#exemple");
        verifier((await telechargement(page, "image-ballon"))?.equals(demo), quoi("hors_ligne: offline, ballon.BMP is not the sample picture"));
        await comparer(page, "hors_ligne", demo);
      } finally {
        couper_le_serveur(false);
      }
    },
  },
  {
    nom: "clic_pendant_le_travail",
    async essai(page) {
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
      // Where a worker read the picture itself, into the block its
      // program's buffer then is: the program's reads found it in place
      // (null: the page sent the bytes).
      const sur_place = await page.evaluate((noms) => noms.map((nom) => window.mesures[nom].lu_sur_place), programmes.map((p) => p.nom));
      verifier(sur_place.every((vu) => vu !== false), quoi(`grande: a program's reads did not find the picture in its buffer (${sur_place})`));
    },
  },
  // A newer picture while the programs work on the large one: only the
  // newer one's results are shown.
  {
    nom: "plus_recente_pendant_le_travail",
    async essai(page) {
      const grande = dessin(6144, 6144);
      await attente(page);
      await page.donner_fichier(fichier_choisi("grande.BMP", grande));
      await jusqu_a(page, "en-cours", "fini");
      await donner(page, "ballon.BMP", demo);
      await comparer(page, "apres_la_grande", demo);
      await sans_reseau(page, quoi("after the runs"));
    },
  },
  // A browser that asks for English gets the page's own words in English,
  // the programs' lines as they are; the button switches, and says again in
  // the other language what the page had said.
  {
    nom: "en_anglais",
    ouvrir: { ...PAR_DEFAUT, langue: "en-US" },
    async essai(anglaise) {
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
    },
  },
  // An engine without WebAssembly SIMD gets the programs built without it,
  // and the same results (where the driver can make the page believe so).
  {
    nom: "sans_simd",
    ouvrir: { ...PAR_DEFAUT, avant: "WebAssembly.validate = () => false;" },
    async essai(sans_simd) {
      verifier(!(await sans_simd.evaluate(() => window.mesures.simd)), quoi("sans_simd: the page still takes SIMD"));
      for (const [cas, octets] of [
        ["sans_simd_demo", demo],
        ["sans_simd_bourrage", dessin(318, 240)],
      ]) {
        await donner(sans_simd, "ballon.BMP", octets);
        await comparer(sans_simd, cas, octets);
      }
    },
  },
  // Where the engine has no OffscreenCanvas the page converts a picture on
  // its own thread; one replaced while it is decoded is not drawn once its
  // decode ends (held here until the newer picture is shown: the second
  // <img> to load is the conversion's, the first the size's look).
  {
    nom: "sans_toile",
    ouvrir: {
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
    },
    async essai(sans_toile) {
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
    },
  },
  // A download the browser could not keep (its cap on the memory of Blobs
  // reached: here, reading one back fails) is not offered, and the page says
  // so; the programs' consoles and the pictures' previews stay.
  {
    nom: "sans_place",
    ouvrir: {
      ...PAR_DEFAUT,
      avant: `{
        const slice = Blob.prototype.slice;
        Blob.prototype.slice = function (debut, ...reste) {
          const part = slice.call(this, debut, ...reste);
          if (debut === -1 && !(this instanceof File)) part.arrayBuffer = () => Promise.reject(new DOMException("", "NotReadableError"));
          return part;
        };
      }`,
    },
    async essai(sans_place) {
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
    },
  },
  // Forced colours (a high-contrast theme, where the driver can set one):
  // both buttons keep an outline, which a border of none would lose, and
  // axe-core finds nothing, before and after a picture.
  {
    nom: "couleurs_forcees",
    ouvrir: { ...PAR_DEFAUT, couleurs_forcees: true },
    async essai(contraste) {
      verifier(await contraste.evaluate(() => matchMedia("(forced-colors: active)").matches), quoi("contraste: the colours are not forced"));
      const bordures = await contraste.evaluate(() =>
        [...document.querySelectorAll(".bouton")].map((b) => `${getComputedStyle(b).borderTopStyle} ${getComputedStyle(b).borderTopWidth}`),
      );
      verifier(bordures.length >= 2 && bordures.every((b) => !b.startsWith("none") && !b.endsWith(" 0px")), quoi(`contraste: a button has no outline (${bordures})`));
      await accessible(contraste, "in forced colours", true);
      await donner(contraste, "ballon.BMP", demo);
      await comparer(contraste, "contraste", demo);
      const cadres = await contraste.evaluate(() => [...document.querySelectorAll(".console")].map((c) => getComputedStyle(c).borderTopStyle));
      verifier(cadres.length > 0 && cadres.every((s) => s === "solid"), quoi(`contraste: a console has no frame (${cadres})`));
      await accessible(contraste, "in forced colours, after a picture", true);
    },
  },
  // A phone's width: the page fits it (in WebKit, the narrowest its window
  // goes); the demo again, for its screenshot.
  {
    nom: "telephone",
    ouvrir: { ...PAR_DEFAUT, largeur: 390, hauteur: 844 },
    async essai(telephone) {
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
    },
  },
  // Pictures of every kind one after another in one tab: each line a
  // picture gave goes with the next picture that does not call for it, and
  // each run gives the native programs' results.
  {
    nom: "a_la_suite",
    async essai(page) {
      const tiff = Buffer.concat([Buffer.from("II*\0"), Buffer.alloc(4000, 7)]);
      for (const [cas, nom, octets, lignes] of [
        ["convertie", "photo.png", png(323, 200), ["#conversion"]],
        ["tiff", "photo.tif", tiff, ["#illisible"]],
        ["rayee", "ballon.BMP", dessin(318, 240), ["#rayures"]],
        ["demo", "ballon.BMP", demo, []],
        ["etroite", "etroite.png", png(2, 6), ["#conversion", "#rayures"]],
        ["vide", "vide.BMP", Buffer.alloc(0), ["#illisible"]],
        ["demo_apres_le_vide", "ballon.BMP", demo, []],
      ]) {
        await donner(page, nom, octets);
        for (const ligne of ["#conversion", "#illisible", "#rayures"]) {
          const montree = !(await cache(page, ligne));
          verifier(montree === lignes.includes(ligne), quoi(`a_la_suite ${cas}: the line ${ligne} is ${montree ? "shown" : "not shown"}`));
        }
        const lu = octets.length === 0 ? octets : await telechargement(page, "image-ballon");
        verifier(lu !== null, quoi(`a_la_suite ${cas}: ballon.BMP is not offered`));
        if (lu) await comparer(page, `a_la_suite ${cas}`, lu);
      }
      await sans_reseau(page, quoi("a_la_suite, after the runs"));
    },
  },
];

// ---- The run ---------------------------------------------------------------------

// The cases named by --cas or CAS_DE_LA_PAGE, or all.
function cas_choisis() {
  const noms = String(options.cas ?? process.env.CAS_DE_LA_PAGE ?? "")
    .split(",")
    .filter((nom) => nom !== "");
  const inconnus = noms.filter((nom) => !CAS.some((cas) => cas.nom === nom));
  if (inconnus.length > 0) throw new Error(`no case is named ${inconnus.join(", ")}; the cases: ${CAS.map((cas) => cas.nom).join(", ")}`);
  return noms.length > 0 ? CAS.filter((cas) => noms.includes(cas.nom)) : CAS;
}

// Runs `cas` in a tab of its own, closed after it; false where the engine's
// driver cannot open the tab it needs. WebKit's MiniBrowser now and then
// ends on its own mid-run (once a crash of its compositor in the software
// renderer), and a Firefox tab stops answering (see moteur_firefox): a case
// that ends so before any of its checks failed is run once more, in a tab
// opened anew (in WebKit, a browser started again).
async function faire_le_cas(navigateur, cas) {
  for (let fois = 1; ; ++fois) {
    const avant = echecs;
    const page = await navigateur.ouvrir(cas.ouvrir ?? PAR_DEFAUT);
    if (page === null) return false;
    try {
      await cas.essai(page);
      return true;
    } catch (erreur) {
      if (moteur === "chromium" || echecs > avant || fois === 2) throw erreur;
      console.log(`${moteur} ${cas.nom}: ${erreur.message || erreur.name || erreur}; the case is run once more`);
    } finally {
      await fermer_sans_attendre(() => page.fermer());
    }
  }
}

const a_faire = cas_choisis();
const navigateur = await ouvrir_le_navigateur();
const sans_ce_pilote = [];
try {
  for (const cas of a_faire) {
    try {
      if (!(await faire_le_cas(navigateur, cas))) sans_ce_pilote.push(cas.nom);
    } catch (erreur) {
      verifier(false, `${moteur} ${cas.nom}: ${erreur.stack || erreur}`);
    }
  }
} finally {
  await navigateur.fermer();
}
const ou = `${moteur}${origine ? ", over HTTP" : ", from disk"}`;
if (sans_ce_pilote.length > 0) console.log(`${moteur}: its driver cannot open the tab of ${sans_ce_pilote.join(", ")} (see HACKING)`);
const combien = `${a_faire.length - sans_ce_pilote.length} case(s) of ${CAS.length}`;
console.log(echecs === 0 ? `the page gives what the programs give, in ${ou}: ${combien}` : `${echecs} check(s) failed in ${ou}: ${combien}`);
if (echecs > 0) process.exitCode = 1;
