"""Translates a corpus on a Dask cluster of this machine, over TCP on
127.0.0.1:

    python3 dask_corpus.py CORPUS OUTPUT [WORKERS]

OUTPUT is byte for byte what `textalk -v CORPUS OUTPUT` writes: the corpus
is cut at line ends, which the translator never looks across, and the
pieces come back in order.
"""

import sys

from distributed import Client, LocalCluster

PIECE = 1 << 20  # bytes of text a task takes, about


def pieces(path):
    """The file in pieces of about PIECE bytes, each ending at a line end
    (but the last)."""
    rest = b""
    with open(path, "rb") as f:
        while True:
            block = f.read(PIECE)
            if not block:
                break
            block = rest + block
            cut = block.rfind(b"\n") + 1
            if cut == 0:
                rest = block
                continue
            yield block[:cut]
            rest = block[cut:]
    if rest:
        yield rest


def translate(piece):
    import textalk

    return textalk.translate(piece)


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit(__doc__)
    corpus, output = argv[1], argv[2]
    workers = int(argv[3]) if len(argv) == 4 else 2
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      host="127.0.0.1", protocol="tcp", dashboard_address=None) as cluster, \
            Client(cluster) as client, open(output, "wb") as out:
        futures = client.map(translate, list(pieces(corpus)), pure=False)
        for future in futures:
            out.write(future.result())


if __name__ == "__main__":
    main(sys.argv)
