-- The few SQLite functions demo/data.sql uses to generate its rows, for a
-- demo database on PostgreSQL: date and datetime with their modifiers
-- ('+7 days', '+1 months', '-1 day') and printf with %d and %0Nd.
-- Statements are separated by a line holding only "--;".

CREATE OR REPLACE FUNCTION date(base text, VARIADIC modifiers text[]) RETURNS date
LANGUAGE sql IMMUTABLE AS $$
  SELECT CAST(CAST(base AS timestamp) + (SELECT COALESCE(SUM(CAST(m AS interval)), interval '0') FROM unnest(modifiers) AS m) AS date)
$$;
--;
CREATE OR REPLACE FUNCTION datetime(base text, VARIADIC modifiers text[]) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$
  SELECT CAST(base AS timestamp) + (SELECT COALESCE(SUM(CAST(m AS interval)), interval '0') FROM unnest(modifiers) AS m)
$$;
--;
CREATE OR REPLACE FUNCTION printf(format text, VARIADIC args bigint[]) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  result text := '';
  rest text := format;
  spec text[];
  i integer := 1;
BEGIN
  LOOP
    spec := regexp_match(rest, '^(.*?)%(0?)([0-9]*)d(.*)$');
    EXIT WHEN spec IS NULL;
    result := result || spec[1] ||
      CASE WHEN spec[3] = '' THEN CAST(args[i] AS text)
           ELSE lpad(CAST(args[i] AS text), CAST(spec[3] AS integer), CASE WHEN spec[2] = '0' THEN '0' ELSE ' ' END) END;
    rest := spec[4];
    i := i + 1;
  END LOOP;
  RETURN result || rest;
END
$$;
