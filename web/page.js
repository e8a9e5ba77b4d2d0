// The page: takes a picture, makes it ballon.BMP (a BMP as it is, any other
// picture the browser can decode converted to a clean 24-bit BMP), runs every
// program on it, each in a worker of its own, and shows the pictures and
// what each program printed. Its rooms, which index.html loads in this
// order before this file: the words (mots.js) and the language
// (langue.js); the pictures (bmp.js, images.js; the workers'
// own code in travailleurs/, which the build puts in travailleurs.js); the
// workers behind one bridge (pont.js); the view (vue.js); a picture's run
// (course.js); a series of them, and its zip (fflate.js, serie.js). Here,
// the page is put together and the user's choices wired to a run.
"use strict";

batir_les_programmes();
noter_le_francais();

const choix_du_fichier = document.getElementById("fichier");
choix_du_fichier.addEventListener("change", () => {
  if (choix_du_fichier.files.length > 0) choisir_les_fichiers([...choix_du_fichier.files]);
  choix_du_fichier.value = "";
});

// A file dropped anywhere on the page is the page's: the browser never opens
// it in the page's place.
const depot = document.getElementById("depot");
document.addEventListener("dragover", (evenement) => {
  evenement.preventDefault();
  depot.classList.add("survol");
});
document.addEventListener("dragleave", (evenement) => {
  if (evenement.relatedTarget === null) depot.classList.remove("survol");
});
document.addEventListener("drop", (evenement) => {
  evenement.preventDefault();
  depot.classList.remove("survol");
  const deposes = [...(evenement.dataTransfer?.files ?? [])];
  if (deposes.length === 0) return;
  // A folder is a file with no bytes to some engines: the drop's entries
  // tell, and only its files are taken.
  const entrees = [...(evenement.dataTransfer.items ?? [])].map((item) => item.webkitGetAsEntry?.() ?? null);
  const fichiers = deposes.filter((_, i) => !entrees[i]?.isDirectory);
  if (fichiers.length === 0) refuser_un_dossier(deposes[0].name);
  else choisir_les_fichiers(fichiers);
});

// A picture pasted (Ctrl+V anywhere on the page) is taken as one chosen;
// a paste of no file is left to the browser.
document.addEventListener("paste", (evenement) => {
  const fichiers = [...(evenement.clipboardData?.files ?? [])];
  if (fichiers.length === 0) return;
  evenement.preventDefault();
  choisir_les_fichiers(fichiers);
});

// The paste box: a browser's own menu offers Paste only over something
// editable, and that is its one use; nothing typed or dropped in it stays.
document.getElementById("collage").addEventListener("beforeinput", (evenement) => evenement.preventDefault());

// The sample picture, the one every package carries, in one click.
document.getElementById("exemple").addEventListener("click", () => {
  const octets = new Uint8Array(EXEMPLE.length / 2);
  for (let i = 0; i < octets.length; ++i) octets[i] = parseInt(EXEMPLE.substr(2 * i, 2), 16);
  choisir_les_fichiers([new File([octets], "ballon.BMP", { type: "image/bmp" })]);
});

bouton_arreter.addEventListener("click", arreter_la_serie);
bouton_zip.addEventListener("click", tout_telecharger);

// Served (over HTTP or HTTPS, not opened from disk, where a browser allows
// neither), the page is an app to install: its manifest, and its service
// worker (service.js), which keeps its files for it to open offline.
if (location.protocol === "http:" || location.protocol === "https:") {
  document.head.append(Object.assign(document.createElement("link"), { rel: "manifest", href: "manifeste.webmanifest" }));
  navigator.serviceWorker?.register("service.js").catch(() => {});
}

// A picture file opened with the installed app, where the system lets it
// (its manifest's file handlers), is taken as one chosen.
window.launchQueue?.setConsumer(async (lancement) => {
  const fichiers = await Promise.all(lancement.files.map((poignee) => poignee.getFile()));
  if (fichiers.length > 0) choisir_les_fichiers(fichiers);
});

bouton_langue.addEventListener("click", changer_de_langue);
dire(etat, "aucune");
appliquer_la_langue();
