// The page: takes a picture, makes it ballon.BMP (a BMP as it is, any other
// picture the browser can decode converted to a clean 24-bit BMP), runs every
// program on it, each in a worker of its own, and shows the pictures and
// what each program printed. Its rooms, which index.html loads in this
// order before this file: the words (mots.js) and the language
// (langue.js); the pictures (bmp.js, images.js; the workers'
// own code in travailleurs/, which the build puts in travailleurs.js); the
// workers behind one bridge (pont.js); the view (vue.js); a picture's run
// (course.js). Here, the page is put together and the user's choices
// wired to a run.
"use strict";

batir_les_programmes();
noter_le_francais();

const choix_du_fichier = document.getElementById("fichier");
choix_du_fichier.addEventListener("change", () => {
  if (choix_du_fichier.files.length > 0) choisir(choix_du_fichier.files[0]);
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
  const fichiers = evenement.dataTransfer?.files ?? [];
  if (fichiers.length === 0) return;
  // A folder is a file with no bytes to some engines: the drop's entry tells.
  if (evenement.dataTransfer.items?.[0]?.webkitGetAsEntry?.()?.isDirectory) refuser_un_dossier(fichiers[0].name);
  else choisir(fichiers[0], fichiers.length);
});

// A picture pasted (Ctrl+V anywhere on the page) is taken as one chosen;
// a paste of no file is left to the browser.
document.addEventListener("paste", (evenement) => {
  const fichiers = evenement.clipboardData?.files ?? [];
  if (fichiers.length === 0) return;
  evenement.preventDefault();
  choisir(fichiers[0], fichiers.length);
});

// The sample picture, the one every package carries, in one click.
document.getElementById("exemple").addEventListener("click", () => {
  const octets = new Uint8Array(EXEMPLE.length / 2);
  for (let i = 0; i < octets.length; ++i) octets[i] = parseInt(EXEMPLE.substr(2 * i, 2), 16);
  choisir(new File([octets], "ballon.BMP", { type: "image/bmp" }));
});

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
  if (lancement.files.length > 0) choisir(await lancement.files[0].getFile(), lancement.files.length);
});

bouton_langue.addEventListener("click", changer_de_langue);
dire(etat, "aucune");
appliquer_la_langue();
