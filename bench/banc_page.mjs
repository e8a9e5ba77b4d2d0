// The web page's benchmark, not a test: figures, and a failure only when a
// run in a page (or the floor's) fails. In Chromium (by default) or Firefox
// (--moteur), with the options of the page's test (tests/web/commun.mjs),
// and:
//
//   [--tours=N] [--precedente=ITS_INDEX.html] [--sans-pages-enormes=PATH]
//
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
import fs from "node:fs";
import { pathToFileURL } from "node:url";

import {
  adresse_de_la_page,
  console_de,
  donner,
  dossier,
  echecs,
  fichier_choisi,
  moteur,
  natif,
  options,
  PAR_DEFAUT,
  programmes,
  verifier,
} from "../tests/web/commun.mjs";
import { dessin } from "../tests/web/images.mjs";
import { dans_le_delai, en_trois_essais, fermer_sans_attendre, onglet_remplace, ouvrir_le_navigateur } from "../tests/web/navigateurs.mjs";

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

// The most a 200 MiB picture may take, as a multiple of it, in either engine.
const PIC_VISE = 4.5;
// At 64 MiB, the most "all" may take of the earlier page's, and of the floor's.
const CONTRE_L_ANCIENNE = { chromium: 0.72, firefox: 0.8 };
const CONTRE_LE_PLANCHER = { chromium: 1.15, firefox: 1.25 };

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
  const cible = qui === "page" ? `(target <= ${PIC_VISE} ${fois(pic) <= PIC_VISE ? "met" : "missed"})` : "";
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
        const vise = run !== "all" || e === null ? null : grande ? CONTRE_L_ANCIENNE[moteur] : 1;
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
        const vise = CONTRE_LE_PLANCHER[moteur];
        console.log(`${nom.padEnd(7)} ${quand.padEnd(6)} all / floor: ${r.toFixed(2)} (target <= ${vise} ${r <= vise ? "met" : "missed"})`);
      }
    }
  }
  await en_trois_essais(() => memoire(navigateur, "page", adresse_de_la_page), onglet_remplace);
  if (precedente) await en_trois_essais(() => memoire(navigateur, "earlier page", precedente), onglet_remplace);
}

const navigateur = await ouvrir_le_navigateur();
try {
  await banc(navigateur);
} finally {
  await navigateur.fermer();
}
// Timings of a page that failed are no timings.
if (echecs > 0) process.exitCode = 1;
