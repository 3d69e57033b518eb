/*
 * Turns the French texts written in the interface code into English, Spanish or German as they are
 * used. installTranslations gets a two-letter code from "VLM_LANG" or the system's language, has
 * the matching column of the table written out as mappings text, and hands that to JUCE as the
 * mappings of the whole process. The _u literal then looks its French text up there, and a text
 * with no entry comes back in French. Order matters: a literal evaluated before
 * installTranslations has run is not translated, and a string already made does not change when
 * the mappings do.
 */
#include "core/Translations.h"

namespace vlm
{
namespace
{
    // One interface text in its four languages, held as plain pointers so that the table can be
    // constexpr. The rows are filled by position, so the order of these fields is the order of the
    // strings in each row: swapping two fields here without swapping the strings would swap two
    // languages with no compile error. A row given fewer than four strings would still compile,
    // with null in the columns left out.
    struct Row
    {
        // The lookup key, which has to equal the literal before _u character for character, outer
        // spaces, "…" and "{n}" included; when a French text is reworded in the interface, its row
        // changes with it or the text falls back to French. Placeholders such as "{n}" or
        // "{names}" must stand unchanged in the other columns too, because callers like SizeText
        // fill them in after the lookup. No column may hold a plain double quote or a line break,
        // since translationMappingsFor writes the texts between such quotes, one row to a line,
        // without escaping.
        const char* french;
        const char* english;
        const char* spanish;
        const char* german;
    };

    // Every interface text is written in French where it is used; this is the one table of
    // the other languages. Fragments keep their spaces and each language's own quote marks.
    constexpr Row rows[] = {
        { "%d/%m/%Y", "%d %b %Y", "%d/%m/%Y", "%d.%m.%Y" },
        { " est installé.", " is installed.", " está instalado.", " ist installiert." },
        { " n'a pas pu être installé.", " could not be installed.", " no se ha podido instalar.", " konnte nicht installiert werden." },
        { " » (droits insuffisants ?).", "” (insufficient permissions?).", "» (¿permisos insuficientes?).", "“ (fehlende Berechtigungen?)." },
        { " » (le plugin est peut-être ouvert dans un logiciel).", "” (the plugin may be open in a host).", "» (puede que el plugin esté abierto en un programa).", "“ (das Plugin ist vielleicht in einem Host geöffnet)." },
        { " » dans ", "” in ", "» en ", "“ in " },
        { " ».", "”.", "».", "“." },
        { "Adresse de téléchargement invalide.", "Invalid download address.", "Dirección de descarga no válida.", "Ungültige Download-Adresse." },
        { "Annuler", "Cancel", "Cancelar", "Abbrechen" },
        { "Annulé.", "Cancelled.", "Cancelado.", "Abgebrochen." },
        { "Aucun produit ne correspond à « … ».", "No product matches “…”.", "Ningún producto coincide con «…».", "Kein Produkt passt zu „…“." },
        { "Mise à jour k/N…", "Updating k/N…", "Actualizando k/N…", "Aktualisierung k/N…" },
        { "Rechercher", "Search", "Buscar", "Suchen" },
        { "Tout mettre à jour (N)", "Update all (N)", "Actualizar todo (N)", "Alle aktualisieren (N)" },
        { "Aucun produit pour le moment.", "No products yet.", "Aún no hay productos.", "Noch keine Produkte." },
        { "Bibliothèque", "Library", "Biblioteca", "Bibliothek" },
        { "Bientôt", "Coming soon", "Próximamente", "Demnächst" },
        { "Boutique", "Shop", "Tienda", "Shop" },
        { "Ce produit n'a pas été installé par VLM Vavezi.", "This product was not installed by VLM Vavezi.", "Este producto no fue instalado por VLM Vavezi.", "Dieses Produkt wurde nicht von VLM Vavezi installiert." },
        { "Compte créé. Confirme ton e-mail (lien reçu), puis connecte-toi.", "Account created. Confirm your e-mail (link sent), then sign in.", "Cuenta creada. Confirma tu e-mail (enlace enviado) y luego inicia sesión.", "Konto erstellt. Bestätige deine E-Mail (Link erhalten) und melde dich dann an." },
        { "Confirme d'abord ton e-mail (lien reçu à l'inscription).", "Confirm your e-mail first (link sent at sign-up).", "Primero confirma tu e-mail (enlace enviado al registrarte).", "Bestätige zuerst deine E-Mail (Link bei der Registrierung erhalten)." },
        { "Confirmer le mot de passe", "Confirm password", "Confirmar la contraseña", "Passwort bestätigen" },
        { "Connexion…", "Signing in…", "Conectando…", "Anmeldung…" },
        { "Crée ton compte Velmora.", "Create your Velmora account.", "Crea tu cuenta de Velmora.", "Erstelle dein Velmora-Konto." },
        { "Création du compte…", "Creating your account…", "Creando la cuenta…", "Konto wird erstellt…" },
        { "Recevoir les nouveautés et les offres de Velmora (facultatif)", "Receive news and offers from Velmora (optional)", "Recibir novedades y ofertas de Velmora (opcional)", "Neuigkeiten und Angebote von Velmora erhalten (optional)" },
        { "Nouveautés", "What's new", "Novedades", "Neuigkeiten" },
        { "Nouveau", "New", "Nuevo", "Neu" },
        { "Support", "Support", "Soporte", "Support" },
        { "Rien de neuf pour le moment.", "Nothing new right now.", "Nada nuevo por ahora.", "Gerade gibt es nichts Neues." },
        { "En savoir plus  →", "Learn more  →", "Saber más  →", "Mehr erfahren  →" },
        { "Afficher", "Show", "Mostrar", "Anzeigen" },
        { "Dans le dossier Ensembles de Reaktor 6", "In the Reaktor 6 Ensembles folder", "En la carpeta Ensembles de Reaktor 6", "Im Ensembles-Ordner von Reaktor 6" },
        { "GRATUIT", "FREE", "GRATIS", "KOSTENLOS" },
        { "Plugins", "Plugins", "Plugins", "Plugins" },
        { "Ensembles Reaktor", "Reaktor ensembles", "Ensembles Reaktor", "Reaktor-Ensembles" },
        { "Gratuit", "Free", "Gratis", "Kostenlos" },
        { "Créer mon compte", "Create my account", "Crear mi cuenta", "Mein Konto erstellen" },
        { "Créer un compte", "Create an account", "Crear una cuenta", "Konto erstellen" },
        { "Disponibles", "Available", "Disponibles", "Verfügbar" },
        { "Désinstallation", "Uninstalling", "Desinstalando", "Wird deinstalliert" },
        { "Désinstaller", "Uninstall", "Desinstalar", "Deinstallieren" },
        { "Confirmer", "Confirm", "Confirmar", "Bestätigen" },
        { "E-mail", "E-mail", "E-mail", "E-Mail" },
        { "ENSEMBLE REAKTOR", "REAKTOR ENSEMBLE", "ENSEMBLE DE REAKTOR", "REAKTOR-ENSEMBLE" },
        { "E-mail ou mot de passe incorrect.", "Wrong e-mail or password.", "E-mail o contraseña incorrectos.", "E-Mail oder Passwort falsch." },
        { "Hors ligne · catalogue en cache", "Offline · cached catalogue", "Sin conexión · catálogo en caché", "Offline · zwischengespeicherter Katalog" },
        { "Impossible d'installer « ", "Cannot install “", "No se puede instalar «", "Installation nicht möglich: “" },
        { "Impossible d'ouvrir l'adresse.", "Could not open the address.", "No se pudo abrir la dirección.", "Die Adresse konnte nicht geöffnet werden." },
        { "Impossible d'ouvrir le dossier.", "Could not open the folder.", "No se pudo abrir la carpeta.", "Der Ordner konnte nicht geöffnet werden." },
        { "Impossible de démarrer le téléchargement.", "Could not start the download.", "No se pudo iniciar la descarga.", "Der Download konnte nicht gestartet werden." },
        { "Impossible de mettre à jour le registre.", "Could not update the registry.", "No se pudo actualizar el registro.", "Das Installationsregister konnte nicht aktualisiert werden." },
        { "Impossible de remplacer « ", "Cannot replace “", "No se puede reemplazar «", "Ersetzen nicht möglich: “" },
        { "Impossible de supprimer « ", "Cannot remove “", "No se puede eliminar «", "Entfernen nicht möglich: “" },
        { "Installer", "Install", "Instalar", "Installieren" },
        { "Installé · v", "Installed · v", "Instalado · v", "Installiert · v" },
        { "Installé dans", "Installed in", "Instalado en", "Installiert in" },
        { "Installés", "Installed", "Instalados", "Installiert" },
        { "J'ai déjà un compte", "I already have an account", "Ya tengo una cuenta", "Ich habe schon ein Konto" },
        { "L'archive ne contient pas « ", "The archive does not contain “", "El archivo no contiene «", "Das Archiv enthält nicht “" },
        { "Le fichier téléchargé est endommagé.", "The downloaded file is damaged.", "El archivo descargado está dañado.", "Die heruntergeladene Datei ist beschädigt." },
        { "Le fichier est corrompu (somme de contrôle différente). Rien n'a été installé.", "The file is corrupted (checksum mismatch). Nothing was installed.", "El archivo está dañado (la suma de verificación no coincide). No se ha instalado nada.", "Die Datei ist beschädigt (Prüfsumme stimmt nicht). Es wurde nichts installiert." },
        { "Le fichier téléchargé est incomplet.", "The downloaded file is incomplete.", "El archivo descargado está incompleto.", "Die heruntergeladene Datei ist unvollständig." },
        { "La signature du paquet est invalide.", "The package signature is invalid.", "La firma del paquete no es válida.", "Die Signatur des Pakets ist ungültig." },
        { "Le serveur n'a pas fourni de somme de contrôle : installation refusée.", "The server gave no checksum: installation refused.", "El servidor no proporcionó ninguna suma de verificación: instalación rechazada.", "Der Server hat keine Prüfsumme geliefert: Installation abgelehnt." },
        { "Le téléchargement a échoué. Vérifie ta connexion et réessaie.", "The download failed. Check your connection and try again.", "La descarga ha fallado. Revisa tu conexión y vuelve a intentarlo.", "Der Download ist fehlgeschlagen. Prüfe deine Verbindung und versuche es erneut." },
        { "Les deux mots de passe ne sont pas identiques.", "The two passwords do not match.", "Las dos contraseñas no coinciden.", "Die beiden Passwörter stimmen nicht überein." },
        { "Mettre à jour", "Update", "Actualizar", "Aktualisieren" },
        { "Mises à jour", "Updates", "Actualizaciones", "Updates" },
        { "Mot de passe oublié", "Forgot password", "Olvidé mi contraseña", "Passwort vergessen" },
        { "Mot de passe", "Password", "Contraseña", "Passwort" },
        { "Non installé", "Not installed", "No instalado", "Nicht installiert" },
        { "PRIX", "PRICE", "PRECIO", "PREIS" },
        { "Pas de connexion au serveur. Réessaie dans un instant.", "Cannot reach the server. Try again in a moment.", "No hay conexión con el servidor. Vuelve a intentarlo en un momento.", "Keine Verbindung zum Server. Versuche es gleich noch einmal." },
        { "Préparation", "Preparing", "Preparando", "Vorbereitung" },
        { "En attente", "Waiting", "En espera", "Wartet" },
        { "En pause", "Paused", "En pausa", "Pausiert" },
        { "Pause", "Pause", "Pausa", "Pause" },
        { "Reprendre", "Resume", "Reanudar", "Fortsetzen" },
        { "Vérifier", "Verify", "Verificar", "Prüfen" },
        { "Réparer", "Repair", "Reparar", "Reparieren" },
        { "Tous les fichiers sont intacts.", "All files are intact.", "Todos los archivos están intactos.", "Alle Dateien sind intakt." },
        { "Réparé. Le produit a été réinstallé en entier.", "Repaired. The whole product was installed again.", "Reparado. Se ha vuelto a instalar el producto entero.", "Repariert. Das ganze Produkt wurde neu installiert." },
        { "Réparation", "Repairing", "Reparando", "Reparatur" },
        { "Réparé.", "Repaired.", "Reparado.", "Repariert." },
        { "Le paquet a changé sur le serveur pendant la réparation. Réessaie.", "The package changed on the server during the repair. Try again.", "El paquete ha cambiado en el servidor durante la reparación. Vuelve a intentarlo.", "Das Paket hat sich während der Reparatur auf dem Server geändert. Versuche es erneut." },
        { "Ce produit a été installé sans la liste de ses fichiers : rien à vérifier.", "This product was installed without a list of its files: there is nothing to check.", "Este producto se instaló sin la lista de sus archivos: no hay nada que verificar.", "Dieses Produkt wurde ohne Liste seiner Dateien installiert: Es gibt nichts zu prüfen." },
        { "Une autre opération est en cours sur ce produit.", "Another operation on this product is under way.", "Hay otra operación en curso con este producto.", "Ein anderer Vorgang für dieses Produkt läuft." },
        { "1 fichier endommagé ou manquant.", "1 file damaged or missing.", "1 archivo dañado o ausente.", "1 Datei beschädigt oder fehlend." },
        { "{n} fichiers endommagés ou manquants.", "{n} files damaged or missing.", "{n} archivos dañados o ausentes.", "{n} Dateien beschädigt oder fehlend." },
        { "Rien à afficher ici.", "Nothing to show here.", "No hay nada que mostrar aquí.", "Hier gibt es nichts anzuzeigen." },
        { "Se connecter", "Sign in", "Iniciar sesión", "Anmelden" },
        { "Se déconnecter", "Sign out", "Cerrar sesión", "Abmelden" },
        { "Session expirée. Reconnecte-toi.", "Session expired. Sign in again.", "Sesión caducada. Vuelve a iniciar sesión.", "Sitzung abgelaufen. Melde dich erneut an." },
        { "Si cette adresse existe, un lien de réinitialisation vient d'être envoyé.", "If this address exists, a reset link has just been sent.", "Si esta dirección existe, acabamos de enviar un enlace para restablecer la contraseña.", "Falls diese Adresse existiert, wurde gerade ein Link zum Zurücksetzen gesendet." },
        { "Terminé", "Done", "Terminado", "Fertig" },
        { "Tes licences et tes plugins au même endroit.", "Your licenses and plugins in one place.", "Tus licencias y tus plugins en un solo lugar.", "Deine Lizenzen und Plugins an einem Ort." },
        { "L'archive est illisible.", "The archive cannot be read.", "No se puede leer el archivo.", "Das Archiv ist nicht lesbar." },
        { "La liste des fichiers du paquet est invalide.", "The package's list of files is invalid.", "La lista de archivos del paquete no es válida.", "Die Dateiliste des Pakets ist ungültig." },
        { "Description d'installation invalide.", "Invalid installation description.", "Descripción de instalación no válida.", "Ungültige Installationsbeschreibung." },
        { "Impossible d'enregistrer l'installation.", "Could not record the installation.", "No se pudo registrar la instalación.", "Die Installation konnte nicht gespeichert werden." },
        { "Extraction", "Extracting", "Extrayendo", "Entpacken" },
        { "Installation", "Installing", "Instalando", "Installation" },
        { "VLM Vavezi doit installer dans les dossiers du système.", "VLM Vavezi needs to install into the system folders.", "VLM Vavezi necesita instalar en las carpetas del sistema.", "VLM Vavezi muss in die Systemordner installieren." },
        { "VLM Vavezi doit supprimer des fichiers dans les dossiers du système.", "VLM Vavezi needs to remove files from the system folders.", "VLM Vavezi necesita eliminar archivos de las carpetas del sistema.", "VLM Vavezi muss Dateien aus den Systemordnern entfernen." },
        { "VLM Vavezi doit supprimer l'ancienne copie du plugin.", "VLM Vavezi needs to remove the old copy of the plugin.", "VLM Vavezi necesita eliminar la copia antigua del plugin.", "VLM Vavezi muss die alte Kopie des Plugins entfernen." },
        { "Entre ton adresse e-mail.", "Enter your e-mail address.", "Introduce tu dirección de e-mail.", "Gib deine E-Mail-Adresse ein." },
        { "Couper", "Cut", "Cortar", "Ausschneiden" },
        { "Copier", "Copy", "Copiar", "Kopieren" },
        { "Coller", "Paste", "Pegar", "Einfügen" },
        { "Supprimer", "Delete", "Eliminar", "Löschen" },
        { "Tout sélectionner", "Select all", "Seleccionar todo", "Alles auswählen" },
        { "Annuler la saisie", "Undo", "Deshacer", "Rückgängig" },
        { "Rétablir", "Redo", "Rehacer", "Wiederholen" },
        { "Aucune fenêtre de mot de passe administrateur n'est disponible sur ce bureau (agent polkit).", "No administrator password dialog is available on this desktop (polkit agent).", "No hay ninguna ventana de contraseña de administrador disponible en este escritorio (agente polkit).", "Auf diesem Desktop ist kein Dialog für das Administratorpasswort verfügbar (polkit-Agent)." },
        { "Installation annulée (mot de passe administrateur requis).", "Installation cancelled (administrator password required).", "Instalación cancelada (se requiere la contraseña de administrador).", "Installation abgebrochen (Administratorpasswort erforderlich)." },
        { "L'installation dans les dossiers du système a échoué.", "Installing into the system folders failed.", "La instalación en las carpetas del sistema ha fallado.", "Die Installation in die Systemordner ist fehlgeschlagen." },
        { "Le serveur n'a pas accepté la demande. Vérifie ce que tu as saisi.", "The server did not accept the request. Check what you entered.", "El servidor no ha aceptado la solicitud. Revisa lo que has introducido.", "Der Server hat die Anfrage nicht angenommen. Prüfe deine Eingaben." },
        { "Ce lien n'est plus valable. Demande-en un nouveau.", "This link is no longer valid. Ask for a new one.", "Este enlace ya no es válido. Pide uno nuevo.", "Dieser Link ist nicht mehr gültig. Fordere einen neuen an." },
        { "Ce produit est introuvable sur le serveur.", "This product cannot be found on the server.", "Este producto no se encuentra en el servidor.", "Dieses Produkt wurde auf dem Server nicht gefunden." },
        { "Il n'existe pas encore de version de ce produit pour ce système.", "There is no version of this product for this system yet.", "Todavía no existe una versión de este producto para este sistema.", "Für dieses System gibt es noch keine Version dieses Produkts." },
        { "Ce produit n'est pas disponible pour ce système pour le moment.", "This product is not available for this system yet.", "Este producto todavía no está disponible para este sistema.", "Dieses Produkt ist für dieses System noch nicht verfügbar." },
        { "Le téléchargement n'a pas pu reprendre. Réessaie l'installation.", "The download could not be resumed. Try the installation again.", "No se pudo reanudar la descarga. Vuelve a intentar la instalación.", "Der Download konnte nicht fortgesetzt werden. Versuche die Installation erneut." },
        { "Le catalogue est momentanément indisponible. Réessaie dans un instant.", "The catalogue is unavailable for the moment. Try again in a moment.", "El catálogo no está disponible en este momento. Vuelve a intentarlo en un momento.", "Der Katalog ist gerade nicht verfügbar. Versuche es gleich noch einmal." },
        { "Les nouveautés sont momentanément indisponibles.", "The news is unavailable for the moment.", "Las novedades no están disponibles en este momento.", "Die Neuigkeiten sind gerade nicht verfügbar." },
        { "Le serveur a rencontré un problème. Réessaie dans un instant.", "The server ran into a problem. Try again in a moment.", "El servidor ha tenido un problema. Vuelve a intentarlo en un momento.", "Beim Server ist ein Problem aufgetreten. Versuche es gleich noch einmal." },
        { "Le serveur n'accepte pas cette demande. Une mise à jour de VLM Vavezi est peut-être nécessaire.", "The server does not accept this request. VLM Vavezi may need an update.", "El servidor no acepta esta solicitud. Puede que VLM Vavezi necesite una actualización.", "Der Server nimmt diese Anfrage nicht an. VLM Vavezi braucht vielleicht ein Update." },
        { "Ce que tu as saisi est trop long.", "What you entered is too long.", "Lo que has introducido es demasiado largo.", "Deine Eingabe ist zu lang." },
        { "La demande a mis trop de temps à arriver au serveur. Vérifie ta connexion et réessaie.", "The request took too long to reach the server. Check your connection and try again.", "La solicitud tardó demasiado en llegar al servidor. Revisa tu conexión y vuelve a intentarlo.", "Die Anfrage hat zu lange zum Server gebraucht. Prüfe deine Verbindung und versuche es erneut." },
        { "L'adresse de la demande est trop longue pour le serveur.", "The request's address is too long for the server.", "La dirección de la solicitud es demasiado larga para el servidor.", "Die Adresse der Anfrage ist für den Server zu lang." },
        { "Une erreur est survenue.", "An error occurred.", "Se produjo un error.", "Ein Fehler ist aufgetreten." },
        { "Adresse e-mail invalide.", "Invalid e-mail address.", "Dirección de e-mail no válida.", "Ungültige E-Mail-Adresse." },
        { "Le mot de passe doit faire au moins 10 caractères.", "The password must be at least 10 characters long.", "La contraseña debe tener al menos 10 caracteres.", "Das Passwort muss mindestens 10 Zeichen lang sein." },
        { "Aucun produit mis à jour", "No product updated", "Ningún producto actualizado", "Kein Produkt aktualisiert" },
        { "1 produit mis à jour", "1 product updated", "1 producto actualizado", "1 Produkt aktualisiert" },
        { "{n} produits mis à jour", "{n} products updated", "{n} productos actualizados", "{n} Produkte aktualisiert" },
        { ", 1 échec : {names}", ", 1 failed: {names}", ", 1 falló: {names}", ", 1 fehlgeschlagen: {names}" },
        { ", {n} échecs : {names}", ", {n} failed: {names}", ", {n} fallaron: {names}", ", {n} fehlgeschlagen: {names}" },
        { "Tous", "All", "Todos", "Alle" },
        { "Trop de tentatives. Patiente quelques minutes.", "Too many attempts. Please wait a few minutes.", "Demasiados intentos. Espera unos minutos.", "Zu viele Versuche. Warte ein paar Minuten." },
        { "Téléchargement", "Downloading", "Descargando", "Download" },
        { "VERSION", "VERSION", "VERSIÓN", "VERSION" },
        { "Vérification", "Verifying", "Verificando", "Überprüfung" },
        { "Résultats pour « … »", "Results for “…”", "Resultados para «…»", "Ergebnisse für „…“" },
        // Sizes, rates and times left: the decimal mark, then units and times with their numbers.
        { ",", ".", ",", "," },
        { "{n} o", "{n} B", "{n} B", "{n} B" },
        { "{n} ko", "{n} kB", "{n} kB", "{n} kB" },
        { "{n} Mo", "{n} MB", "{n} MB", "{n} MB" },
        { "{n} Go", "{n} GB", "{n} GB", "{n} GB" },
        { "{n} To", "{n} TB", "{n} TB", "{n} TB" },
        { "quelques secondes", "a few seconds left", "faltan unos segundos", "noch wenige Sekunden" },
        { "{s} s", "{s} s left", "faltan {s} s", "noch {s} Sek." },
        { "{m} min", "{m} min left", "faltan {m} min", "noch {m} Min." },
        { "{h} h", "{h} h left", "faltan {h} h", "noch {h} Std." },
        { "{h} h {m} min", "{h} h {m} min left", "faltan {h} h {m} min", "noch {h} Std. {m} Min." },
        { "{received} sur {total}", "{received} of {total}", "{received} de {total}", "{received} von {total}" },
        { "Téléchargement : {n}", "Download: {n}", "Descarga: {n}", "Download: {n}" },
        { "Sur le disque : {n}", "On disk: {n}", "En disco: {n}", "Auf der Festplatte: {n}" },
        { "Espace insuffisant sur « {mount} » : il faut {needed}, {free} libres.", "Not enough space on “{mount}”: {needed} needed, {free} free.", "Espacio insuficiente en «{mount}»: se necesitan {needed}, quedan {free} libres.", "Nicht genug Speicherplatz auf „{mount}“: {needed} benötigt, {free} frei." },
    };

    // Adding or removing a row means changing this number as well, so a row lost in a merge or an
    // edit stops the build instead of leaving one text in French. Only the count is checked: a
    // misspelt key or an empty translation passes.
    static_assert (std::size (rows) == 159, "the translation table has one row per interface text");

    // Decodes a table entry explicitly as UTF-8. juce::String takes a bare const char* as ASCII,
    // so the two bytes of "é" would not come out as one character, and a key spoilt that way would
    // no longer match the text that the _u literal looks up.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace

namespace
{
    // Gives the language the system is set to, as a locale name such as "de_DE.UTF-8" or a bare
    // code such as "de"; languageCode cuts either to its first two letters. That cut is why a
    // language's English name will not do on Linux: "German" would become "ge" and "Spanish" "sp",
    // which match no column and would end in English.
    juce::String systemLanguage()
    {
#if JUCE_LINUX || JUCE_BSD
        // JUCE asks the locale for the language's name here ("German", "Spanish"), so the locale
        // variables are read as POSIX does: the first one set and non-empty wins.
        for (auto name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        {
            // The empty default makes an unset variable look the same as one set to nothing, so
            // the single test below passes over both.
            auto value = juce::SystemStats::getEnvironmentVariable (name, {});

            // Returning an empty value here would end the search with a code that matches no
            // column, giving English although a later variable may name a supported language.
            if (value.isEmpty())
                continue;

            // "C.UTF-8" is the C locale too; it names no language, so the next variable decides.
            const auto language = value.upToFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("@", false, false);

            // The comparison is with the whole name left after the encoding and modifier are cut
            // off, so "C" and "C.UTF-8" are both skipped while "ca_ES.UTF-8" is not. For example,
            // with LC_ALL unset, LC_MESSAGES at "C.UTF-8" and LANG at "de_DE.UTF-8", the first is
            // passed over as empty, the second here, and the interface comes up in German.
            if (language == "C" || language == "POSIX")
                continue;

            // The value goes back uncut, with its territory and encoding, as the shortened copy
            // served only the test above. A language the table lacks also ends the search:
            // "it_IT.UTF-8" in LC_ALL gives English even when LANG says "es_ES.UTF-8".
            return value;
        }

        // Reached when each of the three variables is unset, empty or the C locale, as can happen
        // for a program started outside a desktop session. It leads to the same column as an
        // unsupported language does.
        return "en";
#else
        // On the other platforms JUCE answers with a language code rather than a name, so the
        // value can go to languageCode as it is.
        return juce::SystemStats::getUserLanguage();
#endif
    }
} // namespace

// The language asked for, not yet shortened: "VLM_LANG" when it is set, otherwise what
// systemLanguage finds. The system's answer is worked out in either case, being an ordinary
// argument, but it is used only when the variable does not exist. The value is not checked against
// the languages of the table; translationMappingsFor settles what an unknown one means.
juce::String languageSetting()
{
    // Set but empty still counts as set, and gives English.
    return juce::SystemStats::getEnvironmentVariable ("VLM_LANG", systemLanguage());
}

// Reduces the setting to the form that translationMappingsFor compares with: "es_MX.UTF-8" becomes
// "es" and "DE" becomes "de". The result is not always a language of the table, nor always two
// letters long, as an empty setting stays empty.
juce::String languageCode()
{
    // Only the first two characters count, so longer spellings that begin with a known code are
    // accepted too: "deu" gives German and "french" gives French. Lower-casing is needed because
    // the codes are compared exactly later on. A value shorter than two characters comes through
    // whole, without an error.
    return languageSetting().substring (0, 2).toLowerCase();
}

// Writes one column of the table as the text that juce::LocalisedStrings parses. It depends on
// nothing but the code it is given, reading neither the environment nor the current mappings, so
// it can be called for any language without changing what the interface shows. The code must
// already be in lower case: "ES" would get the English column.
juce::String translationMappingsFor (const juce::String& code)
{
    // An empty result means "leave the texts as written", and installTranslations relies on that.
    // Without this case French would fall through to the English column below.
    if (code == "fr")
        return {};

    // A pointer to a member picks the column once, and the loop then reads that field from each
    // row. English is the fallback, so "en", "it" and an empty code all end there. Another
    // language needs a field in Row, a string in each row and a branch here; without the branch
    // its column would never be read.
    auto column = code == "es"   ? &Row::spanish
                  : code == "de" ? &Row::german
                                 : &Row::english;

    // Each row becomes one line, for example "Rechercher" = "Buscar" for Spanish. The quotes keep
    // the outer spaces of fragments such as " est installé.", which are part of the key and of the
    // translation. Should two rows share a French text, the later one wins when JUCE loads the
    // lines into its table.
    juce::MemoryOutputStream text; // grows geometrically, unlike a juce::String
    for (const auto& row : rows)
        text << "\"" << utf8 (row.french) << "\" = \"" << utf8 (row.*column) << "\"\n";
    // The stream stores the strings as UTF-8 bytes, so they are decoded as UTF-8 again here, which
    // brings accents and typographic quotes through intact.
    return text.toUTF8();
}

// Sets the language for the whole process, and is to be called before the first interface text is
// made. Calling it again replaces the mappings and affects later lookups only; a component that
// keeps a string it was given earlier goes on showing the old language.
void installTranslations()
{
    // JUCE takes ownership of the object passed below and deletes the one it replaces, so nothing
    // is freed here. The false asks for keys that respect case, which the table needs: "GRATUIT"
    // gives "FREE" and "Gratuit" gives "Free", and with case ignored the two rows would collapse
    // into one.
    const auto mappings = translationMappingsFor (languageCode());

    // French is the source language: no mappings, so every text stays as written.
    juce::LocalisedStrings::setCurrentMappings (mappings.isEmpty() ? nullptr
                                                                   : new juce::LocalisedStrings (mappings, false));
}
} // namespace vlm

juce::String operator""_u (const char* text, size_t length)
{
    // The compiler passes the length in bytes, while this juce::String constructor takes a maximum
    // number of characters. The two differ for accented text, as "Bientôt" has 7 characters in 8
    // bytes, but a UTF-8 text never has more characters than bytes, so the limit cannot cut it
    // short, and reading stops at the literal's terminating zero.
    return juce::translate (juce::String (juce::CharPointer_UTF8 (text), length));
}
