"""The demo world: users, chats and their messages."""

import itertools
import time

ME = {"id": "u_me", "username": "vanya", "name": "Ваня Петров"}

USERS = {
    "u_me": ME,
    "u_anya": {"id": "u_anya", "username": "anya", "name": "Аня Смирнова"},
    "u_oleg": {"id": "u_oleg", "username": "oleg", "name": "Олег Кузнецов"},
    "u_mama": {"id": "u_mama", "username": "mama", "name": "Мама"},
    "u_lena": {"id": "u_lena", "username": "lena", "name": "Лена"},
    "u_news": {"id": "u_news", "username": "news", "name": "Новости Nemta"},
}

_ids = itertools.count(1)


def next_id(prefix="m"):
    return f"{prefix}{next(_ids)}"


def message(sender, text="", ago=0, **extra):
    """One message, `ago` seconds before now."""
    m = {
        "id": next_id(),
        "sender_id": sender,
        "kind": extra.pop("kind", "text"),
        "text": text,
        "e2e": False,
        "media": [],
        "reactions": [],
        "ts": int(time.time()) - ago,
        "edited": False,
        "deleted": False,
        "forwarded": False,
    }
    m.update(extra)
    return m


HOUR = 3600
DAY = 24 * HOUR


def build_chats():
    """A fresh set of chats; each has its head fields and its messages."""
    chats = []

    anya = [
        message("u_anya", "Привет! Ты сегодня будешь на созвоне?", ago=DAY + 2 * HOUR),
        message("u_me", "Да, в 11, как обычно", ago=DAY + HOUR,
                reactions=[{"emoji": "👍", "count": 1}]),
        message("u_anya", "Голосовое с идеями", ago=5 * HOUR,
                media=[{"type": "voice", "name": "", "duration": 42.0}]),
        message("u_anya", "Вот макет главного экрана", ago=4 * HOUR,
                media=[{"type": "image", "name": "maket.png", "duration": 0}]),
        message("u_me", "Красиво! Только шрифт крупноват", ago=3 * HOUR, edited=True),
        message("u_anya", "Исправлю 🙂", ago=20 * 60,
                reactions=[{"emoji": "❤️", "count": 1}, {"emoji": "🔥", "count": 2}]),
    ]
    anya.append(message("u_anya", "И посмотри ещё вот это место", ago=10 * 60,
                        reply={"id": anya[2]["id"], "sender_id": "u_anya", "text": "",
                               "kind": "voice", "fragment": {"start": 12.0, "end": 19.5}}))
    chats.append({
        "id": "c_anya", "title": "Аня Смирнова", "kind": "private", "is_group": False,
        "peer": {"id": "u_anya", "username": "anya", "online": True},
        "presence": "в сети", "pinned": True, "muted": False, "unread": 2, "draft": "",
        "can_send": True, "members": 2, "bot": "u_anya", "messages": anya,
    })

    team = [
        message("u_oleg", "Коллеги, релиз в пятницу", ago=2 * DAY),
        message("u_lena", "", ago=2 * DAY - HOUR, kind="poll"),
        message("u_oleg", "", ago=DAY + 5 * HOUR,
                media=[{"type": "video", "name": "demo.mp4", "duration": 95.0}]),
        message("u_lena", "", ago=DAY + 4 * HOUR,
                media=[{"type": "gif", "name": "", "duration": 0}]),
        message("u_anya", "", ago=DAY + 3 * HOUR,
                media=[{"type": "circle", "name": "", "duration": 17.0}]),
        message("u_oleg", "", ago=DAY + 2 * HOUR, kind="sticker",
                media=[{"type": "sticker", "name": "", "duration": 0}]),
        message("u_lena", "Отчёт за квартал", ago=6 * HOUR,
                media=[{"type": "file", "name": "отчёт-Q3.pdf", "duration": 0}]),
        message("u_oleg", "Пересылаю из соседнего чата", ago=5 * HOUR, forwarded=True),
        message("u_lena", "", ago=4 * HOUR, deleted=True),
        message("u_me", "", ago=3 * HOUR, kind="call"),
        message("u_anya", "", ago=2 * HOUR, kind="points"),
    ]
    team.append(message("u_oleg", "Согласен, переносим на понедельник", ago=30 * 60,
                        reply={"id": team[0]["id"], "sender_id": "u_oleg",
                               "text": "Коллеги, релиз\nв пятницу", "kind": "text"}))
    chats.append({
        "id": "c_team", "title": "Команда разработки", "kind": "group", "is_group": True,
        "peer": None, "presence": "", "pinned": False, "muted": False, "unread": 5,
        "draft": "", "can_send": True, "members": 5, "bot": "u_oleg", "messages": team,
    })

    chats.append({
        "id": "c_news", "title": "Новости Nemta", "kind": "channel", "is_group": True,
        "peer": None, "presence": "", "pinned": False, "muted": True, "unread": 12,
        "draft": "", "can_send": False, "members": 10432, "bot": None,
        "messages": [
            message("u_news", "Вышла версия 2.0: папки чатов и тёмная тема", ago=3 * DAY),
            message("u_news", "Плановые работы ночью с 2 до 4", ago=HOUR),
        ],
    })

    chats.append({
        "id": "c_oleg", "title": "Олег Кузнецов", "kind": "private", "is_group": False,
        "peer": {"id": "u_oleg", "username": "oleg", "online": False},
        "presence": "был(а) вчера в 22:14", "pinned": False, "muted": False, "unread": 0,
        "draft": "Завтра созвонимся?", "can_send": True, "members": 2, "bot": "u_oleg",
        "messages": [
            message("u_oleg", "", ago=4 * DAY, e2e=True),
            message("u_me", "", ago=4 * DAY - 60, e2e=True),
            message("u_oleg", "Перейдём в обычный чат, тут удобнее", ago=2 * DAY),
        ],
    })

    chats.append(book_club())

    chats.append({
        "id": "c_mama", "title": "Мама", "kind": "private", "is_group": False,
        "peer": {"id": "u_mama", "username": "mama", "online": False},
        "presence": "была недавно", "pinned": False, "muted": False, "unread": 1,
        "draft": "", "can_send": True, "members": 2, "bot": "u_mama",
        "messages": [
            message("u_mama", "", ago=7 * DAY, kind="call"),
            message("u_mama", "Позвони, как освободишься", ago=6 * HOUR),
        ],
    })
    return chats


BOOKS = ["«Мастер и Маргарита»", "«Война и мир»", "«Пикник на обочине»", "«Обломов»",
         "«Лето Господне»", "«Белая гвардия»", "«Двенадцать стульев»"]
REMARKS = [
    "Дочитал(а) {book}, обсудим в субботу?",
    "Мне в {book} больше всего понравилась третья часть",
    "Кто-нибудь нашёл {book} в бумажном издании?",
    "Предлагаю следующей взять {book}",
    "Цитата дня из {book}: перечитываю уже второй раз",
    "Согласен(на), {book} стоит того 👍",
]


def book_club(count=1000):
    """A group with a long history, so that scrolling back pages through it."""
    members = ["u_anya", "u_lena", "u_oleg", "u_me"]
    msgs = []
    for n in range(count):
        text = f"{n + 1}. " + REMARKS[n % len(REMARKS)].format(book=BOOKS[n * 7 // 3 % len(BOOKS)])
        msgs.append(message(members[n * 5 // 3 % len(members)], text,
                            ago=2 * DAY + 12 * HOUR + (count - 1 - n) * 600))
    return {
        "id": "c_books", "title": "Книжный клуб", "kind": "group", "is_group": True,
        "peer": None, "presence": "", "pinned": False, "muted": False, "unread": 0,
        "draft": "", "can_send": True, "members": 4, "bot": None, "messages": msgs,
    }


FIRST_NAMES = ["Алексей", "Мария", "Дмитрий", "Екатерина", "Сергей", "Ольга", "Иван",
               "Наталья", "Павел", "Татьяна", "Михаил", "Юлия"]
LAST_NAMES = ["Иванов(а)", "Соколов(а)", "Попов(а)", "Лебедев(а)", "Козлов(а)",
              "Новиков(а)", "Морозов(а)", "Волков(а)"]
GROUP_NAMES = ["Родительский чат", "Дача", "Бег по утрам", "Книжный клуб",
               "Проект «Север»", "Соседи по дому", "Выпускники 2015"]
PREVIEWS = [
    "Договорились, тогда встречаемся у входа в половине седьмого",
    "Скинь, пожалуйста, ссылку на документ, я его потерял",
    "Спасибо! Всё получилось, завтра расскажу подробнее",
    "Кто-нибудь знает, во сколько завтра начало?",
    "Фото с выходных выложил в общий альбом https://example.org/album/42",
    "Ок 👍",
]


def extra_chats(count):
    """`count` ordinary chats older than the demo ones, to load a long list."""
    chats = []
    base = int(time.time()) - 8 * DAY
    for n in range(count):
        kind = ("private", "private", "group", "channel")[n % 4]
        group = kind != "private"
        if group:
            title = f"{GROUP_NAMES[n % len(GROUP_NAMES)]} №{n}"
            peer = None
        else:
            title = f"{FIRST_NAMES[n % len(FIRST_NAMES)]} {LAST_NAMES[n % len(LAST_NAMES)]} {n}"
            peer = {"id": f"u_x{n}", "username": f"user{n}", "online": n % 5 == 0}
        last = message(peer["id"] if peer else "u_news", PREVIEWS[n % len(PREVIEWS)],
                       ago=0)
        last["ts"] = base - n * 60
        chats.append({
            "id": f"c_x{n}", "title": title, "kind": kind, "is_group": group, "peer": peer,
            "presence": "была недавно" if peer else "", "pinned": False,
            "muted": n % 7 == 0, "unread": n % 3, "draft": "Черновик" if n % 50 == 0 else "",
            "can_send": kind != "channel", "members": 2 if peer else 3 + n % 40,
            "bot": None, "messages": [last],
        })
    return chats
