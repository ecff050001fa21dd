"""The kinds of text XMSSORT's benchmarks sort, made here from a seed.

Each kind is a function (size, rng) -> list of lines (bytes, no line end)
of about `size` bytes with LF line ends (a CR LF file is a byte more a line).
Random characters are what a benchmark finds easy (their first four bytes
almost never tie); the others are what people sort: words from a
vocabulary, log lines that start with a timestamp and a host name, DOS
paths with long shared beginnings, CSV records whose first field is shared,
input already in order or in reverse order, one line over and over, a few
thousand lines many times each, lines of 1 to 9 characters, and long lines.

  KINDS[name](size, rng)       the lines
  text(name, size, seed, end)  the whole file's bytes with line end `end`
"""

import random

ALPHABET = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 "
# Letters as often as in English text, for the vocabulary's words.
LETTERS = b"etaoinshrdlcumwfgypbvkjxqz"
LETTER_WEIGHTS = [12.7, 9.1, 8.2, 7.5, 7.0, 6.7, 6.3, 6.1, 6.0, 4.3, 4.0, 2.8, 2.8, 2.4, 2.4, 2.2,
                  2.0, 2.0, 1.9, 1.5, 1.0, 0.8, 0.15, 0.15, 0.1, 0.07]
WORD_LENGTHS = (1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7, 8, 8, 9, 10, 11, 12)


def _sized(size, make, end):
    """Lines from make() until they and their line ends (`end` bytes each)
    reach `size` bytes."""
    lines, total = [], 0
    while total < size:
        line = make()
        lines.append(line)
        total += len(line) + end
    return lines


def _vocabulary(rng, words=3000, exponent=1.0):
    """`words` distinct words of 1 to 12 letters (about 6), and cumulative
    weights of a Zipf distribution over them (the first ones common, as in
    text)."""
    seen, vocab = set(), []
    while len(vocab) < words:
        w = bytes(rng.choices(LETTERS, weights=LETTER_WEIGHTS, k=rng.choice(WORD_LENGTHS)))
        if w not in seen:
            seen.add(w)
            vocab.append(w)
    cumulative, total = [], 0.0
    for rank in range(1, words + 1):
        total += 1.0 / rank ** exponent
        cumulative.append(total)
    return vocab, cumulative


def _cased(word, rng):
    """Mixed case: mostly lower, some Capitalised, a few in capitals."""
    r = rng.random()
    if r < 0.15:
        return word[:1].upper() + word[1:]
    if r < 0.2:
        return word.upper()
    return word


def random_lines(size, rng, end=1):
    """Random characters, 1 to 76 a line (about 38)."""
    return _sized(size, lambda: bytes(rng.choices(ALPHABET, k=rng.randrange(1, 77))), end)


def short_lines(size, rng, end=1):
    """Random characters, 1 to 9 a line."""
    return _sized(size, lambda: bytes(rng.choices(ALPHABET, k=rng.randrange(1, 10))), end)


def word_lines(size, rng, end=1, longest=76):
    """Words of a 3000-word vocabulary, Zipf-distributed (exponent 0.75) and
    in mixed case, up to `longest` characters a line (about 40). Sorted, 93%
    of neighbouring lines share their first four folded bytes and 47% their
    first eight."""
    vocab, cumulative = _vocabulary(rng, 3000, 0.75)

    def line():
        wanted = rng.randrange(1, longest + 1)
        words, length = [], -1
        while length < wanted:
            w = _cased(rng.choices(vocab, cum_weights=cumulative)[0], rng)
            words.append(w)
            length += len(w) + 1
        return b" ".join(words)[:longest]
    return _sized(size, line, end)


def log_lines(size, rng, end=1):
    """Syslog lines, `Dec 24 13:45:07 web03 sshd[1234]: words`: the logs of
    eight hosts over three days, each in time order, one after the other (as
    `cat *.log | sort`): a timestamp and a host name in the first 22 bytes."""
    vocab, cumulative = _vocabulary(rng, 1500)
    services = [b"sshd", b"kernel", b"cron", b"httpd", b"postfix/smtpd", b"named", b"dhcpd"]
    hosts = [b"web%02d" % i for i in range(1, 5)] + [b"db01", b"db02", b"mail", b"gateway"]
    per_host = size // len(hosts)
    lines = []
    for host in hosts:
        seconds, total = 0.0, 0
        step = 3 * 86400 / (per_host / 70)   # the host's lines spread over three days
        while total < per_host:
            seconds += rng.expovariate(1 / step)
            t = int(seconds) % (3 * 86400)
            day, rest = 23 + t // 86400, t % 86400
            words = b" ".join(rng.choices(vocab, cum_weights=cumulative, k=rng.randrange(2, 9)))
            line = b"Dec %2d %02d:%02d:%02d %s %s[%d]: %s" % (
                day, rest // 3600, rest // 60 % 60, rest % 60, host, rng.choice(services),
                rng.randrange(100, 32000), words)
            lines.append(line)
            total += len(line) + end
    return lines


def path_lines(size, rng, end=1):
    """DOS paths, `C:\\PROJECTS\\XMSLIB\\SOURCE\\SORT\\LINECHNK.CPP`, as DIR /S /B
    lists a tree: folder by folder, in no order of name, with long shared
    beginnings."""
    vocab, _ = _vocabulary(rng, 800)
    names = [w.upper()[:8] for w in vocab if w]
    extensions = [b"EXE", b"COM", b"TXT", b"DOC", b"CPP", b"H", b"OBJ", b"BAT", b"DAT", b"BAK"]
    lines, total = [], 0

    def walk(prefix, depth):
        nonlocal total
        for _ in range(rng.randrange(3, 12)):
            if total >= size:
                return
            line = prefix + b"\\" + rng.choice(names) + b"." + rng.choice(extensions)
            lines.append(line)
            total += len(line) + end
        if depth < 6:
            for _ in range(rng.randrange(1, 5)):
                if total >= size:
                    return
                folder = prefix + b"\\" + rng.choice(names)
                lines.append(folder)
                total += len(folder) + end
                walk(folder, depth + 1)
    while total < size:
        walk(rng.choice([b"C:", b"D:"]) + b"\\" + rng.choice(names), 1)
    return lines


def csv_lines(size, rng, end=1):
    """CSV records whose first field is one of eight company names:
    `Northwind Traders Ltd,2026-11-03,INV-004512,KALOMI,12,49.95`."""
    vocab, cumulative = _vocabulary(rng, 500)
    companies = [b"Northwind Traders Ltd", b"Contoso Pharmaceuticals", b"Acme Corporation",
                 b"Globex Corporation", b"Initech Software", b"Umbrella Holdings plc",
                 b"Northwind Traders Inc", b"Acme Corp"]

    def line():
        return b"%s,2026-%02d-%02d,INV-%06d,%s,%d,%d.%02d" % (
            rng.choice(companies), rng.randrange(1, 13), rng.randrange(1, 29),
            rng.randrange(0, 999999), rng.choices(vocab, cum_weights=cumulative)[0].upper(),
            rng.randrange(1, 100), rng.randrange(0, 1000), rng.randrange(0, 100))
    return _sized(size, line, end)


def folded(line):
    return line.upper()   # a-z as A-Z: the order's key (for bytes < 80h, all these have)


def sorted_lines(size, rng, end=1):
    """Word lines already in order."""
    return sorted(word_lines(size, rng, end), key=folded)


def reversed_lines(size, rng, end=1):
    """Word lines in reverse order."""
    return sorted(word_lines(size, rng, end), key=folded, reverse=True)


def equal_lines(size, rng, end=1):
    """One 39-character line over and over."""
    return _sized(size, lambda: b"All work and no play makes Jack a dull", end)


def duplicate_lines(size, rng, end=1):
    """Word lines drawn from 2000 distinct ones: each many times."""
    distinct = word_lines(2000 * 40, rng, 1)
    return _sized(size, lambda: rng.choice(distinct), end)


def long_lines(size, rng, end=1):
    """Words, 1000 to 4096 characters a line."""
    vocab, cumulative = _vocabulary(rng)

    def line():
        wanted = rng.randrange(1000, 4097)
        text = b" ".join(rng.choices(vocab, cum_weights=cumulative, k=wanted // 4))
        while len(text) < wanted:
            text += b" " + rng.choice(vocab)
        return text[:wanted]
    return _sized(size, line, end)


KINDS = {
    "random": random_lines,
    "words": word_lines,
    "logs": log_lines,
    "paths": path_lines,
    "csv": csv_lines,
    "sorted": sorted_lines,
    "reversed": reversed_lines,
    "equal": equal_lines,
    "duplicates": duplicate_lines,
    "short": short_lines,
    "long": long_lines,
}

# What each kind is, for the tables.
DESCRIPTIONS = {
    "random": "random characters",
    "words": "words",
    "logs": "log lines",
    "paths": "DOS paths",
    "csv": "CSV records",
    "sorted": "words, already sorted",
    "reversed": "words, reverse sorted",
    "equal": "all lines equal",
    "duplicates": "many duplicates",
    "short": "1-9-character lines",
    "long": "1000-4096-character lines",
}


def lines_of(kind, size, seed, end=1):
    """The lines of about `size` bytes with line ends of `end` bytes."""
    return KINDS[kind](size, random.Random(seed), end)


def text(kind, size, seed, end=b"\n"):
    return b"".join(line + end for line in lines_of(kind, size, seed, len(end)))
