#!/usr/bin/env python3
"""Writes the player's built-in table of texts, resources/messages.txt: ten language sections with
the same eleven items in the same order, in the INI-like tree syntax. UTF-8 with a byte order mark,
CR LF line ends, a blank line between sections. Some values end in a blank; they are written as they
are.

Usage: scripts/gen_messages_txt.py [output file]   (default: resources/messages.txt beside this script)
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "resources")

KEYS = ["MNU:About", "MNU:Quit", "BTN:Ok", "BTN:CLOSE", "BTN:DOWNLOAD_PLAYER", "BTN:VISIT_SITE",
        "MSG:INVALID_FILE_OPEN", "MSG:INVALID_FILE_FORMAT", "MSG:INVALID_FILE_VERSION",
        "MSG:INVALID_PLAYER_VERSION", "MSG:About"]

SECTIONS = [
    ("English", [
        "About Orvandel Player",
        "Quit Orvandel Player",
        "OK",
        "Close",
        "Download new Orvandel Player",
        "Visit Website",
        "File Open Error",
        "Unknown File Format",
        "This show file is out of date and is not supported by Orvandel Player.",
        "Orvandel Player is out of date. Download and install the new version.",
        "Orvandel Player application plays shows created in Orvandel Studio.",
    ]),
    ("Russian", [
        "\u041e Orvandel Player",
        "Завершить Orvandel Player",
        "\u041eK",
        "Закрыть",
        "Скачать новую версию",
        "Открыть сайт",
        "Не удалось открыть файл",
        "Неизвестный формат файла",
        "Версия файла слайдшоу устарела и не поддерживается.",
        "Версия приложения Orvandel Player устарела. Скачайте и установите новую версию для просмотра "
        "этого слайдшоу.",
        "Приложение Orvandel Player для просмотра слайдшоу созданных в Orvandel Studio.",
    ]),
    ("French", [
        "À propos de Orvandel Player",
        "Quitter Orvandel Player",
        "OK",
        "Fermer",
        "Téléchargez le nouveau Orvandel Player",
        "Visitez le site web",
        "Erreur à l'ouverture du fichier",
        "Format de fichier inconnu",
        "Ce fichier est trop ancien et ne peut pas être lu par Orvandel Player.",
        "Orvandel Player est obsolète. Téléchargez et installez la nouvelle version.",
        "L'application Orvandel Player lit les montages créés avec Orvandel Studio.",
    ]),
    ("German", [
        "Über Orvandel Player",
        "Orvandel Player beenden",
        "OK",
        "Schließen",
        "Neuen Orvandel Player herunterladen",
        "Webseite besuchen",
        "Fehler beim Datei öffnen",
        "Unbekanntes Datei Format",
        "Die Show ist zu alt und wird von Orvandel Player nicht unterstützt",
        "Orvandel Player ist veraltet. Neue Version herunterladen und installieren.",
        "Orvandel Player gibt Shows wieder, die in Orvandel Studio erstellt wurden.",
    ]),
    ("Italian", [
        "Informazioni su Orvandel Player",
        "Esci da Orvandel Player",
        "OK",
        "Chiudi",
        "Scarica il nuovo Orvandel Player",
        "Visita il sito web",
        "Errore apertura file",
        "Formato file sconosciuto",
        "Questo file presentazione non è aggiornato e non è supportato da Orvandel Player.",
        "Orvandel Player non è aggiornato. Scarica e installa la nuova versione.",
        "L'applicazione Orvandel Player riproduce presentazioni create in Orvandel Studio.",
    ]),
    ("Korean", [
        "Orvandel Player 정보",
        "Orvandel Player 종료",
        "확인",
        "닫기",
        "새 Orvandel Player 다운로드",
        "홈페이지 방문",
        "파일 열기 오류",
        "알수없는 파일 형식",
        "이 쇼 파일은 오래되었으며 Orvandel Player에서 지원되지 않습니다.",
        "Orvandel Player가 오래되었습니다. 새 버전을 다운로드하여 설치하세요.",
        "Orvandel Player 응용 프로그램은 Orvandel Studio에서 만든 쇼를 재생합니다.",
    ]),
    ("Nederlands", [
        "Over Orvandel Player",
        "Orvandel Player afsluiten",
        "OK",
        "Afsluiten",
        "Orvandel Player downloaden",
        "Bezoek onze website",
        "Fout bij bestand openen! ",
        "Onbekend bestandsformaat",
        "Deze AV-show is verouderd en wordt niet ondersteund door Orvandel Player. ",
        "Orvandel Player is verouderd. Download en installeer de nieuwste versie.",
        "Orvandel Player speelt AV-shows die zijn gemonteerd met Orvandel Studio. ",
    ]),
    ("Slovenian", [
        "Vizitka Orvandel predvajalnika",
        "Zapri Orvandel predvajalnik",
        "Vredu",
        "Zapri",
        "Prenesi nov Orvandel predvajalnik",
        "Obisk spletne strani",
        "Napaka pri odpiranju datoteke",
        "Neznan format datoteke",
        "Ta datoteka je zastarela in je Orvandel predvajalnik ne podpira.",
        "Orvandel predvajalnik je zastarel. Prenesite in namestite novo različico.",
        "Aplikacija Orvandel predvajalnik predvaja predstave, ustvarjene z Orvandel Studiom.",
    ]),
    ("Spanish", [
        "Acerca del reproductor Orvandel Player",
        "Quitar Orvandel Player",
        "Ok",
        "Cerrar",
        "Descargar nuevo reproductor Orvandel Player",
        "Visitar página Web",
        "Error al abrir archivo",
        "Formato de archivo desconocido",
        "Esta presentación no está actualizado y no es compatible con Orvandel Player. ",
        "Orvandel Player no está actualizado. Descargue e instale la nueva versión. ",
        "La aplicación Orvandel Player reproduce presentaciones creadas en Orvandel Studio. ",
    ]),
    ("Slovak", [
        "O Orvandel Player",
        "Ukončite Orvandel Player",
        "OK",
        "Zatvoriť",
        "Stiahnite si nový Orvandel Player",
        "Navštívte webovú stránku",
        "Chyba pri otváraní súboru",
        "Neznámy formát súboru",
        "Tento súbor relácie je zastaraný a Orvandel Player ho nepodporuje",
        "Orvandel Player je zastaraný. Stiahnite si a nainštalujte novú verziu.",
        "Aplikácia Orvandel Player prehráva relácie vytvorené v Orvandel Studio.",
    ]),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(RESOURCES, "messages.txt")
    blocks = []
    for name, values in SECTIONS:
        assert len(values) == len(KEYS), name
        lines = ["[%s]" % name] + ["%s=%s" % (k, v) for k, v in zip(KEYS, values)]
        blocks.append("\r\n".join(lines) + "\r\n")
    text = "\r\n".join(blocks)
    with open(out, "wb") as f:
        f.write(b"\xef\xbb\xbf" + text.encode("utf-8"))


if __name__ == "__main__":
    main()
