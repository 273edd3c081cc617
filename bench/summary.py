"""Writes the lines bench/run gathers into its closing table (the format is described there)."""


def result(job, measure, figure, against, ratio=None, target=None):
    """One line: ratio is Morvalen's figure over the one it is set against, target the highest
    ratio that meets the goal; None for either prints as '-'."""
    fields = [job, measure, figure, against,
              "-" if ratio is None else f"{ratio:.2f}",
              "-" if target is None else f"<= {target:.2f}"]
    print("\t".join(["RESULT"] + fields), flush=True)
