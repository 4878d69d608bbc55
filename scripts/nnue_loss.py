#!/usr/bin/python3
"""The loss of network files on data the trainer never saw: the squared
win-chance error nnue_train.py reports, of each network's own weights (the
file's integers back in the float network), against the target the trainer
would train them to (lambda * sigmoid(score / K') + (1 - lambda) * result,
K' fitted to the data's results), and against the results alone.

The trainer's validation set is drawn from the games it trains on; fresh
games, say a next generation's, tell two networks apart more honestly: a
network that learned its games rather than chess does worse on them.

  /usr/bin/python3 scripts/nnue_loss.py nets/A.nnue other/B.nnue --data data/gen6
"""
import argparse
import os
import sys

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nnue_train  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("networks", nargs="+", help="network files")
    parser.add_argument("--data", nargs="+", required=True, help="data files or folders")
    parser.add_argument("--lambda", dest="lam", type=float, default=0.6)
    parser.add_argument("--threads", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--skip-damaged", action="store_true",
                        help="drop damaged records (and a file's cut last one, as a data run "
                        "still writing leaves it)")
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    files = [f for item in args.data for f in nnue_train.data_files(item)]
    if not files:
        raise SystemExit("no data files in %s" % " ".join(args.data))
    us, kings, score, result, bucket = nnue_train.load_files(files, args.skip_damaged)
    k = nnue_train.fitted_scale(score, result)
    target = nnue_train.blended_target(score, result, k, args.lam).astype(np.float32)
    everything = np.arange(len(score))
    print("%d positions from %d files, K' = %g" % (len(score), len(files), k))
    k_net = nnue_train.NETWORK_SCALE
    for path in args.networks:
        net = nnue_train.float_network(path)
        print("%s  loss %.6f  against the results alone %.6f" %
              (os.path.basename(path), nnue_train.mean_loss(net, us, kings, bucket, target, everything,
                                                            k_net),
               nnue_train.mean_loss(net, us, kings, bucket, result, everything, k_net)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
