"""The service's log lines and error texts that the tests find by their text: the
same texts as src/common/log_lines.h, with which the service writes them. Every
wording here is kept; the service's client reads some of them too."""
import re

# The local date and time before each message: "2026/12/15 06:40:30 ".
TIMESTAMP = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ")
TIMESTAMP_LENGTH = 20

LISTENING_ON = "listening on "
SCORE_ERROR_FOR = "score error for "
CACHE_LOOKUP_FAILED_FOR = "cache lookup failed for "
CACHE_STORE_FAILED_FOR = "cache store failed for "
SCORE_REQUEST_ABANDONED = "score request abandoned after scoring "
SESSION_INIT_FAILED = "scorer: session init failed: "
# The line of the model that the scorer's worker opened, and the fatal start-up
# lines of -require-model.
MODEL_LINE = "model "
MODEL_DOES_NOT_LOAD = "model: does not load: "
MODEL_DOES_NOT_FIT = "model: does not fit: "
# The "error" of a photo whose text is not base64, in a "/score" reply that asks
# for reasons; never logged.
PHOTO_NOT_BASE64 = "photo bytes are not base64"


def message(line):
    """A line of the log without its date and time."""
    return line[TIMESTAMP_LENGTH:]


def listening(address):
    return LISTENING_ON + address


def score_error(photo_id, reason=""):
    """The score error line of `photo_id`; without a reason, its start."""
    return f"{SCORE_ERROR_FOR}{photo_id}: {reason}"


def cache_lookup_failed(photo_id, reason=""):
    return f"{CACHE_LOOKUP_FAILED_FOR}{photo_id}: {reason}"


def cache_store_failed(photo_id, reason=""):
    return f"{CACHE_STORE_FAILED_FOR}{photo_id}: {reason}"


def cache_reopened(path):
    """The line of a cache file deleted or replaced and opened again; PATH as given."""
    return f"cache: {path} was deleted or replaced; opened it again"


def cache_reopen_failed(path, reason=""):
    return f"cache: {path} was deleted or replaced; cannot open it again: {reason}"


def score_request_abandoned(scored, photos):
    return (f"{SCORE_REQUEST_ABANDONED}{scored} of its {photos} photos: "
            "the client has closed the connection")


def model_tensor(role, name, element_type=None, shape=None):
    """One tensor of the model line: 'input "input" float [1,3,224,224]', -1 for an
    open dimension; without a type, the model has no tensor of that name."""
    if element_type is None:
        return f'no {role} "{name}"'
    return f'{role} "{name}" {element_type} [{",".join(str(d) for d in shape)}]'


def model_line(path, sha256, input_text, output_text, ratings, problems=()):
    """The model line: "model PATH (sha256 H): INPUT, OUTPUT, N ratings, fits", or
    "..., does not fit: REASON; REASON"."""
    verdict = f"does not fit: {'; '.join(problems)}" if problems else "fits"
    return f"{MODEL_LINE}{path} (sha256 {sha256}): {input_text}, {output_text}, {ratings} ratings, {verdict}"


def model_does_not_fit(problems):
    return MODEL_DOES_NOT_FIT + "; ".join(problems)
