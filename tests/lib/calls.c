/* One kind of call to the library, in a process of its own that links
 * nothing else, for the test of what the library loads (loading_test.cpp):
 *   calls translate|utf8|render|speak TEXT
 * writes what a translation gives, then a line with the call's status. */
#include <stdio.h>
#include <string.h>

#include <textalk.h>

static int print(void *user, const char *bytes, size_t n)
{
    (void)user;
    return fwrite(bytes, 1, n, stdout) != n;
}

static int discard_samples(void *user, const int16_t *samples, size_t n)
{
    (void)user, (void)samples, (void)n;
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const char *what = argv[1], *text = argv[2];
    textalk_handle *t;
    if (textalk_new(&t) != TEXTALK_OK)
        return 1;
    int status = TEXTALK_OK;
    if (strcmp(what, "utf8") == 0)
        status = textalk_set(t, "input", "utf8");
    if (status == TEXTALK_OK) {
        if (strcmp(what, "render") == 0)
            status = textalk_render(t, text, strlen(text), discard_samples, NULL);
        else if (strcmp(what, "speak") == 0)
            status = textalk_speak(t, text, strlen(text));
        else
            status = textalk_translate(t, text, strlen(text), print, NULL);
    }
    printf("\n%s\n", textalk_strerror(status));
    textalk_free(t);
    return 0;
}
