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


def score_request_abandoned(scored, photos):
    return (f"{SCORE_REQUEST_ABANDONED}{scored} of its {photos} photos: "
            "the client has closed the connection")
